#pragma once

#include <optional>
#include <string>

#include "common/json.h"

namespace kesto {

// One row of table `merchant_rules`: merchants whose normalized key contains `pattern` get
// `categoryId`.
struct MerchantRule {
  std::string id;
  std::string pattern;
  std::string categoryId;
  bool isAutoLearned = false;
  // 1 = always recurring, 2 = never recurring, none = decided automatically.
  std::optional<int> recurringOverride;
  std::string createdAt;

  // camelCase fields. `fromJson` refuses a `recurringOverride` other than 1, 2 or null.
  Json toJson() const;
  static MerchantRule fromJson(const Json& json);
};

// Reads a `recurringOverride` value: 1 or 2, or none for null; anything else is refused.
std::optional<int> recurringOverrideFromJson(const Json& value);

}  // namespace kesto
