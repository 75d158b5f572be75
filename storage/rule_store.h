#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "storage/database_service.h"
#include "storage/merchant_rule.h"

namespace kesto {

// The fields `updateRule` may change: `pattern` and `categoryId` when set; `recurringOverride`
// whenever it is present (the outer optional), an inner none writing NULL.
struct RuleUpdate {
  std::optional<std::string> pattern;
  std::optional<std::string> categoryId;
  std::optional<std::optional<RecurringOverride>> recurringOverride;
  static RuleUpdate fromJson(const Json& json);
};

// The store over table `merchant_rules`. Every function starts with `getDatabase()` and
// passes a database failure on as kesto::Error.

// Newest first: the precedence order of rule matching. A stored override other than 1 or 2
// reads as none.
std::vector<MerchantRule> listRules(DatabaseService& service);
void insertRule(DatabaseService& service, const MerchantRule& rule);
// One UPDATE of what the update carries; nothing runs when it carries nothing.
void updateRule(DatabaseService& service, const std::string& id, const RuleUpdate& fields);
void deleteRule(DatabaseService& service, const std::string& id);

}  // namespace kesto
