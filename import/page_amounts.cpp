/*
 * Splits statement text into lines, counts each line as a page, and runs the kept ones through a
 * left-to-right scan that turns numbers with two decimals into doubles, grouped by page number.
 */
#include "import/page_amounts.h"

#include <algorithm>
#include <string>

namespace kesto {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The amounts of one page, in the order printed.
std::vector<double> amountsOf(std::string_view page) {
  std::vector<double> amounts;
  std::size_t at = 0;
  while (at < page.size()) {
    // A number starts only at a digit with no digit, point or comma before it, so in "1.234,56"
    // neither "234" nor "56" is read as a number of its own.
    if (!isDigit(page[at]) ||
        (at > 0 && (isDigit(page[at - 1]) || page[at - 1] == '.' || page[at - 1] == ','))) {
      ++at;
      continue;
    }
    std::string digits;
    std::size_t end = at;
    while (end < page.size() && (isDigit(page[end]) || (page[end] == ',' && end + 1 < page.size() &&
                                                        isDigit(page[end + 1])))) {
      if (page[end] != ',') digits.push_back(page[end]);
      ++end;
    }
    const bool twoDecimals = end + 2 < page.size() && page[end] == '.' && isDigit(page[end + 1]) &&
                             isDigit(page[end + 2]) &&
                             (end + 3 == page.size() || !isDigit(page[end + 3]));
    // For "1,234.56" the loop leaves "1234", and ".56" completes it to 1234.56. More than twelve
    // digits before the point are skipped, not converted.
    if (twoDecimals && digits.size() <= 12) {
      digits.push_back('.');
      digits.append(page.substr(end + 1, 2));
      amounts.push_back(std::stod(digits));
      end += 3;
    }
    at = end;
  }
  return amounts;
}

}  // namespace

std::vector<PageAmounts> printedPageAmounts(std::string_view rawText,
                                            const std::vector<int>& keptPageNumbers) {
  std::vector<PageAmounts> pages;
  int number = 0;
  std::size_t start = 0;
  while (start <= rawText.size()) {
    std::size_t end = rawText.find('\n', start);
    if (end == std::string_view::npos) end = rawText.size();
    // Lines that are not kept count too, so numbers stay positions in the whole text.
    ++number;
    const bool kept =
        std::find(keptPageNumbers.begin(), keptPageNumbers.end(), number) != keptPageNumbers.end();
    if (kept) {
      std::vector<double> amounts = amountsOf(rawText.substr(start, end - start));
      if (!amounts.empty()) pages.push_back({number, std::move(amounts)});
    }
    start = end + 1;
  }
  return pages;
}

}  // namespace kesto
