#pragma once

#include <optional>
#include <string>

#include "common/json.h"

namespace kesto {

// What a rule says about its merchant's rows being recurring; the values are the stored ones.
enum class RecurringOverride { Always = 1, Never = 2 };

// One row of table `merchant_rules`: merchants whose normalized key contains `pattern` get
// `categoryId`.
struct MerchantRule {
  std::string id;
  std::string pattern;
  std::string categoryId;
  bool isAutoLearned = false;
  // None: decided automatically.
  std::optional<RecurringOverride> recurringOverride;
  std::string createdAt;

  // camelCase fields. `fromJson` refuses a `recurringOverride` other than 1, 2 or null.
  Json toJson() const;
  static MerchantRule fromJson(const Json& json);
};

// Reads a `recurringOverride` value: 1 or 2, or none for null; anything else is refused.
std::optional<RecurringOverride> recurringOverrideFromJson(const Json& value);

}  // namespace kesto
