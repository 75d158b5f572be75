#pragma once

#include <set>
#include <string>
#include <vector>

#include "common/json.h"
#include "storage/database_service.h"

namespace kesto {

// One row of `recurring_charges`. Nothing in this configuration writes the table; the
// insight engines read it.
struct RecurringCharge {
  std::string id;
  std::string merchantNormalized;
  std::string merchantDisplay;
  double typicalAmount = 0;
  std::string frequency;  // "weekly", "monthly", "quarterly" or "annual"
  std::string lastChargeDate;
  std::string nextExpectedDate;
  std::string firstSeenDate;
  std::string categoryId;
  std::string confidence;
  // A list of { date, amount }, oldest first; a stored text that does not parse reads as an
  // empty list.
  Json priceHistory = Json::array();
  bool isActive = true;
  bool isPaused = false;
  std::string notes;

  Json toJson() const;
};

// All charges, highest typical amount first.
std::vector<RecurringCharge> listRecurringCharges(DatabaseService& service);
// The distinct normalized merchants of all charges, active or not.
std::set<std::string> recurringMerchants(DatabaseService& service);

}  // namespace kesto
