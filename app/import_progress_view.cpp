/*
 * Turns the counts of a running extraction into the short texts the page shows, choosing between a
 * page range and a running total by whether a first page is set.
 */
#include "app/import_progress_view.h"

#include <cmath>

namespace kesto {
namespace {

std::string rowsText(int64_t rows) {
  return groupedCount(rows) + (rows == 1 ? " row" : " rows");
}

// Rounded so that the figure reads as the estimate it is.
int64_t roundedTokens(std::size_t tokens) {
  // 47,600 rounds to 48,000 and 9,960 to 10,000. The step is also the minimum, so 20 tokens read
  // as 100, not 0.
  const double step = tokens >= 10000 ? 1000 : 100;
  return static_cast<int64_t>(
      std::max(step, std::round(static_cast<double>(tokens) / step) * step));
}

}  // namespace

std::string groupedCount(int64_t count) {
  std::string digits = std::to_string(count < 0 ? -count : count);
  // Works from the right so earlier commas do not shift later positions: 1204567 becomes 1204,567,
  // then 1,204,567. The sign is added last, or -123 would get a comma after its minus.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return count < 0 ? "-" + digits : digits;
}

contract::ImportProgress importProgressView(const ExtractionProgress& p) {
  contract::ImportProgress view;
  view.rows = p.rows;
  view.pagesDone = p.pagesDone;
  view.totalPages = p.totalPages;
  const std::string dot = " \u00b7 ";
  if (p.firstPage > 0) {
    const std::string pages = p.firstPage == p.lastPage ? "Page " + std::to_string(p.firstPage)
                                                        : "Pages " + std::to_string(p.firstPage) +
                                                              "\u2013" + std::to_string(p.lastPage);
    view.label = pages + " of " + std::to_string(p.totalPages) + dot + rowsText(p.rows);
  } else {
    view.label = "Pages read: " + std::to_string(p.pagesDone) + " of " +
                 std::to_string(p.keptPages) + dot + rowsText(p.rows);
  }
  if (p.groups > 1 && p.estimatedInputTokens > 0) {
    view.sizeLabel =
        "About " + groupedCount(roundedTokens(p.estimatedInputTokens)) + " tokens will be sent";
  }
  return view;
}

}  // namespace kesto
