/*
 * Converts merchant rules to and from JSON, with one shared reader for the recurring override, so
 * that the same values are accepted wherever it is read.
 */
#include "storage/merchant_rule.h"

#include "common/error.h"
#include "storage/json_fields.h"

namespace kesto {

std::optional<RecurringOverride> recurringOverrideFromJson(const Json& value) {
  if (value.is_null()) return std::nullopt;
  // Only whole numbers count: 2 is accepted, while 2.0, "2" and true fall through to the error, as
  // does 3.
  if (value.is_number_integer() || value.is_number_unsigned()) {
    const int64_t n = value.get<int64_t>();
    if (n == 1 || n == 2) return static_cast<RecurringOverride>(n);
  }
  throw Error("Field \"recurringOverride\" must be 1, 2 or null");
}

Json MerchantRule::toJson() const {
  return Json{{"id", id},
              {"pattern", pattern},
              {"categoryId", categoryId},
              {"isAutoLearned", isAutoLearned},
              {"recurringOverride",
               recurringOverride ? Json(static_cast<int>(*recurringOverride)) : Json(nullptr)},
              {"createdAt", createdAt}};
}

MerchantRule MerchantRule::fromJson(const Json& json) {
  MerchantRule rule;
  rule.id = jsonfield::text(json, "id");
  rule.pattern = jsonfield::text(json, "pattern");
  rule.categoryId = jsonfield::text(json, "categoryId");
  rule.isAutoLearned = jsonfield::flag(json, "isAutoLearned");
  // A missing field leaves the override at none instead of failing.
  if (jsonfield::present(json, "recurringOverride")) {
    rule.recurringOverride = recurringOverrideFromJson(json.at("recurringOverride"));
  }
  rule.createdAt = jsonfield::text(json, "createdAt");
  return rule;
}

}  // namespace kesto
