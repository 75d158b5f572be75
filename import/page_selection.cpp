/*
 * Cuts a statement's text down to the pages worth reading by searching lower-cased copies of them
 * for two lists of phrases. The tests run on the copies, but the result is built from the original
 * pages, so its letter case is untouched. Lower-casing changes no lengths, so an offset found in a
 * copy is also valid in the original.
 */
#include "import/page_selection.h"

#include <algorithm>
#include <array>

#include "common/log.h"

namespace kesto {
namespace {

// Must be written in lower case: the searched text has been lower-cased, so a capital here would
// never match.
constexpr std::array<std::string_view, 6> kTransactionMarkers{
    "transaction date",     "your transactions",   "new transactions",
    "payments and credits", "transaction details", "posting date details",
};

// Has a say only for pages after the first that hold no transaction marker.
constexpr std::array<std::string_view, 13> kBoilerplateMarkers{
    "about your statement",
    "about your interest rates",
    "about your credit limit",
    "membership rewards",
    "points earned",
    "rewards summary",
    "notice of change",
    "cardmember agreement",
    "billing errors",
    "how to avoid paying interest",
    "questions? please contact us",
    "your offers and account information",
    "terms and conditions",
};

// The markers are ASCII, and full Unicode lower-casing maps no other character onto one of
// their letters without adding a combining mark (the Kelvin sign would give "k", which no
// marker has), so lower-casing ASCII letters finds exactly the same pages.
std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multi-byte UTF-8 characters are 0x80 or above, so they pass through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

template <std::size_t N>
bool containsAny(const std::string& page, const std::array<std::string_view, N>& markers) {
  return std::any_of(markers.begin(), markers.end(), [&](std::string_view marker) {
    return page.find(marker) != std::string::npos;
  });
}

// The views point into `text`, which must outlive them. There is always at least one page: "a\n"
// gives "a" and "", and an empty text gives one empty page.
std::vector<std::string_view> splitPages(std::string_view text) {
  std::vector<std::string_view> pages;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      pages.push_back(text.substr(start));
      return pages;
    }
    pages.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string pageList(const std::vector<int>& numbers) {
  std::string out = "[";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(numbers[i]);
  }
  return out + "]";
}

}  // namespace

std::size_t firstTransactionMarker(std::string_view text) {
  const std::string lower = asciiLower(text);
  std::size_t first = std::string::npos;
  for (const std::string_view marker : kTransactionMarkers) {
    // npos is the largest size_t, so a marker that is not found never replaces a real position.
    first = std::min(first, lower.find(marker));
  }
  return first;
}

PageSelection selectStatementPages(std::string_view text) {
  const std::vector<std::string_view> pages = splitPages(text);
  std::vector<std::string> lower;
  lower.reserve(pages.size());
  for (const std::string_view page : pages) lower.push_back(asciiLower(page));

  PageSelection result;
  const bool hasTransactionPage = std::any_of(lower.begin(), lower.end(), [](const auto& page) {
    return containsAny(page, kTransactionMarkers);
  });
  if (!hasTransactionPage) {
    result.text = std::string(text);
    for (std::size_t i = 0; i < pages.size(); ++i)
      result.keptPageNumbers.push_back(static_cast<int>(i) + 1);
    return result;
  }

  for (std::size_t i = 0; i < pages.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    // If page 3 has both "terms and conditions" and "posting date details" and page 4 has only the
    // former, page 3 stays and page 4 goes.
    const bool keep = i == 0 || containsAny(lower[i], kTransactionMarkers) ||
                      !containsAny(lower[i], kBoilerplateMarkers);
    if (!keep) {
      result.droppedPageNumbers.push_back(number);
      continue;
    }
    // Asks for kept pages, not for text: an empty first page still needs its newline, or lines and
    // kept numbers would no longer pair up.
    if (!result.keptPageNumbers.empty()) result.text += '\n';
    result.text.append(pages[i]);
    result.keptPageNumbers.push_back(number);
  }

  log::line("[Parser] Dropped boilerplate pages: " + pageList(result.droppedPageNumbers) + " " +
            std::to_string(utf16Length(text)) + " \u2192 " +
            std::to_string(utf16Length(result.text)) + " chars");
  return result;
}

std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte
    // The euro sign (E2 82 AC) counts 1, an emoji such as F0 9F 98 80 counts 2.
    units += byte >= 0xF0 ? 2 : 1;        // four-byte sequences are surrogate pairs
  }
  return units;
}

}  // namespace kesto
