#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "insights/dashboard_data.h"
#include "insights/periods.h"
#include "insights/transaction_query.h"

namespace kesto {

// The months of the monthly chart: inclusive bounds, the end open when it is none.
struct DashboardWindow {
  std::string start;
  std::optional<std::string> end;
};

// What one dashboard computation covers.
struct DashboardQuery {
  ResolvedRange ranges;
  DashboardWindow window;
  bool excludeTransfers = false;
};

// The first day of the twelve-month window that ends in today's month.
std::string dashboardWindowStart(std::string_view today);
// The monthly chart's months for a period: the twelve months up to today's month (no upper
// bound) while the period ends within them, else the twelve months ending with the period's
// last month; reaching back to the period's first month when the period is longer.
DashboardWindow dashboardWindow(const DateRange& period, std::string_view today);

// The dashboard's figures from the loaded rows: the current range, the comparison range and
// the window, split parents left out (their parts carry the money) and, with the exclusion,
// the transfer and card-payment categories by id and by name. Dates compare byte-wise as
// texts, and rows are taken in their stored order, so sums and ties come out as a scan of
// the stored table gives them.
DashboardData computeDashboard(const TransactionIndex& index,
                               const std::vector<StoredRow>& storedRows,
                               const std::vector<Category>& categories,
                               const DashboardQuery& query);

}  // namespace kesto
