#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// One page of a statement's kept text: its number in the document (from 1) and its text.
struct StatementPage {
  int number = 0;
  std::string text;
};

// Pages sent to the model in one call: consecutive kept pages, whole.
struct PageGroup {
  std::vector<StatementPage> pages;
  int estimatedRows = 0;
  std::size_t characters = 0;

  int firstPage() const { return pages.empty() ? 0 : pages.front().number; }
  int lastPage() const { return pages.empty() ? 0 : pages.back().number; }
};

// How many transaction rows a page holds, judged from its text: the smaller of the number
// of dates and the number of amounts with cents on it (a row has at least one of each; a
// second date or a running balance does not make a second row).
int estimateRowsOnPage(std::string_view pageText);

// Limits of one group: its reply must fit well under the model's output limit, and its text
// under what one call should carry.
struct PageGroupLimits {
  int maxRows = 120;
  std::size_t maxCharacters = 60000;
};

// Splits the pages, in order, into groups within the limits; a page is never split, and a
// page over a limit on its own is a group of its own. No pages: no groups.
std::vector<PageGroup> groupPages(std::vector<StatementPage> pages, const PageGroupLimits& limits);

// `groupPages`, then, when that makes several groups, the pages dealt again into a multiple
// of `parallelCalls` groups (still within the limits) with their estimated rows as even as
// page breaks allow: calls that run side by side then end about together, instead of a last
// round of one call. One group stays one group.
std::vector<PageGroup> groupPagesEvenly(std::vector<StatementPage> pages,
                                        const PageGroupLimits& limits, int parallelCalls);

// The pages of a selection's text (one page a line) with their document numbers.
std::vector<StatementPage> pagesOf(std::string_view text, const std::vector<int>& pageNumbers);

}  // namespace kesto
