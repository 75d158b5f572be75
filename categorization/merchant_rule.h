#pragma once

#include <optional>
#include <string>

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
};

}  // namespace kesto
