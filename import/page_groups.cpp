/*
 * Estimates how many transaction rows each page holds and packs whole pages, in order, into groups
 * bounded by rows and characters. The estimate tries each run of digits first as a date, then as
 * an amount. Grouping is greedy: a page is tested against the last group only. Even grouping runs
 * that pass first to learn the row total and group count, then deals the pages again towards a row
 * target.
 */
#include "import/page_groups.h"

#include <algorithm>
#include <cctype>

namespace kesto {
namespace {

bool isDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

std::size_t digitsFrom(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && isDigit(text[end])) ++end;
  return end - at;
}

// "01/05", "1/5/24", "2024-01-05", "05.01.2024": digit groups joined by one separator kind.
bool dateAt(std::string_view text, std::size_t at, std::size_t& length) {
  const std::size_t first = digitsFrom(text, at);
  if (first == 0 || first > 4 || at + first >= text.size()) return false;
  const char separator = text[at + first];
  if (separator != '/' && separator != '-' && separator != '.') return false;
  const std::size_t second = digitsFrom(text, at + first + 1);
  if (second == 0 || second > 2) return false;
  std::size_t end = at + first + 1 + second;
  if (end < text.size() && text[end] == separator) {
    const std::size_t third = digitsFrom(text, end + 1);
    if (third == 0 || third > 4) return false;
    end += 1 + third;
  } else if (first > 2 || separator == '.') {
    return false;  // "2024-01" is no day, "12.50" is an amount
  }
  length = end - at;
  return true;
}

// "12.50", "1,234.56", "1.234,56", "-3,10": digits ending in a separator and two digits.
bool amountAt(std::string_view text, std::size_t at, std::size_t& length) {
  std::size_t end = at;
  while (end < text.size() &&
         (isDigit(text[end]) || text[end] == ',' || text[end] == '.' || text[end] == '\'')) {
    ++end;
  }
  const std::size_t span = end - at;
  // The length test also keeps `end - 3` from falling before `at`; the shortest amount has the
  // form "3,10".
  if (span < 4 || !isDigit(text[at])) return false;
  const char mark = text[end - 3];
  if ((mark != '.' && mark != ',') || !isDigit(text[end - 2]) || !isDigit(text[end - 1])) {
    return false;
  }
  length = span;
  return true;
}

}  // namespace

int estimateRowsOnPage(std::string_view text) {
  int dates = 0;
  int amounts = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!isDigit(text[i]) || (i > 0 && isDigit(text[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    // Dates go first because "05.01.24" would also pass `amountAt`. "12.50" fails `dateAt` for
    // want of a third group and so counts as an amount.
    if (dateAt(text, i, length)) {
      ++dates;
    } else if (amountAt(text, i, length)) {
      ++amounts;
    } else {
      length = std::max<std::size_t>(1, digitsFrom(text, i));
    }
    i += length;
  }
  // Three rows with a date, an amount and a balance each give 3 dates and 6 amounts, hence 3.
  return std::min(dates, amounts);
}

std::vector<PageGroup> groupPages(std::vector<StatementPage> pages, const PageGroupLimits& limits) {
  std::vector<PageGroup> groups;
  for (auto& page : pages) {
    const int rows = estimateRowsOnPage(page.text);
    const std::size_t characters = page.text.size();
    // With `maxRows` at 120, pages of 50, 60 and 30 rows become groups of 110 and 30. A page over
    // a limit fails this test, and so does the page after it, which leaves it alone in its group.
    const bool fits = !groups.empty() && groups.back().estimatedRows + rows <= limits.maxRows &&
                      groups.back().characters + characters <= limits.maxCharacters;
    if (!fits) groups.emplace_back();
    auto& group = groups.back();
    group.estimatedRows += rows;
    group.characters += characters;
    group.pages.push_back(std::move(page));
  }
  return groups;
}

std::vector<PageGroup> groupPagesEvenly(std::vector<StatementPage> pages,
                                        const PageGroupLimits& limits, int parallelCalls) {
  // Passes a copy, since `groupPages` moves the texts out and the second pass needs them.
  std::vector<PageGroup> groups = groupPages(pages, limits);
  int totalRows = 0;
  for (const PageGroup& g : groups) totalRows += g.estimatedRows;
  if (groups.size() <= 1 || totalRows == 0 || parallelCalls <= 1) return groups;
  const std::size_t calls = static_cast<std::size_t>(parallelCalls);
  // Rounds the group count up to a multiple of `calls`: 5 groups and 4 calls give 8, so 480 rows
  // make a target of 60.
  const std::size_t wanted = (groups.size() + calls - 1) / calls * calls;
  const double target = static_cast<double>(totalRows) / static_cast<double>(wanted);
  std::vector<PageGroup> even;
  for (auto& page : pages) {
    const int rows = estimateRowsOnPage(page.text);
    const std::size_t characters = page.text.size();
    // A page joins the group while that brings the group nearer the target.
    const bool joins = !even.empty() && even.back().estimatedRows + rows <= limits.maxRows &&
                       even.back().characters + characters <= limits.maxCharacters &&
                       even.back().estimatedRows + rows / 2.0 <= target;
    // With a target of 60, a group at 40 takes a page of 30 rows (40 + 15 = 55) but not one of 50
    // (40 + 25 = 65).
    if (!joins) even.emplace_back();
    auto& group = even.back();
    group.estimatedRows += rows;
    group.characters += characters;
    group.pages.push_back(std::move(page));
  }
  return even;
}

std::vector<StatementPage> pagesOf(std::string_view text, const std::vector<int>& pageNumbers) {
  std::vector<StatementPage> pages;
  std::size_t start = 0;
  std::size_t index = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Lines beyond the end of `pageNumbers` are numbered by their position, from 1.
    const int number =
        index < pageNumbers.size() ? pageNumbers[index] : static_cast<int>(index) + 1;
    pages.push_back({number, std::string(text.substr(start, end - start))});
    ++index;
    if (end == text.size()) break;
    start = end + 1;
  }
  return pages;
}

}  // namespace kesto
