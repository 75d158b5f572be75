#pragma once

#include <string>

#include "insights/dashboard_data.h"
#include "insights/periods.h"
#include "storage/database_service.h"

namespace kesto {

// What one dashboard load reads.
struct DashboardQuery {
  ResolvedRange ranges;
  std::string windowStart;  // first day of the month eleven months before today
  bool excludeTransfers = false;
};

// The first day of the twelve-month window that ends in today's month.
std::string dashboardWindowStart(std::string_view today);

// Whether the database holds at least one transaction.
bool hasAnyTransaction(DatabaseService& service);

// Reads the current range, the comparison range, the categories and the window (split
// parents left out; with the exclusion, transfer and card-payment categories by id and by
// name too) and computes the figures from them.
DashboardData loadDashboardData(DatabaseService& service, const DashboardQuery& query);

}  // namespace kesto
