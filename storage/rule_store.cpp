/*
 * Reads and writes merchant rules, one SQL statement per call. A partial update travels as a
 * RuleUpdate, whose set fields become the columns of a single UPDATE. The recurring override is
 * the delicate part: "leave it alone" and "clear it" are different requests and must stay apart
 * from the JSON down to the column.
 */
#include "storage/rule_store.h"

#include "storage/json_fields.h"
#include "storage/update_builder.h"

namespace kesto {
namespace {

// The column's value: 1, 2 or NULL.
SqlValue storedOverride(std::optional<RecurringOverride> value) {
  if (!value) return nullptr;
  return static_cast<int64_t>(*value);
}

}  // namespace

RuleUpdate RuleUpdate::fromJson(const Json& json) {
  using namespace jsonfield;
  RuleUpdate u;
  u.pattern = optionalText(json, "pattern");
  u.categoryId = optionalText(json, "categoryId");
  if (present(json, "recurringOverride")) {
    // A none returned here still fills the outer optional, so it means "write NULL"; only skipping
    // this line leaves the column alone.
    u.recurringOverride = recurringOverrideFromJson(json.at("recurringOverride"));
  }
  return u;
}

std::vector<MerchantRule> listRules(DatabaseService& service) {
  Database& db = service.getDatabase();
  std::vector<MerchantRule> out;
  db.each(
      "SELECT id, pattern, category_id, is_auto_learned, recurring_override, created_at "
      "FROM merchant_rules ORDER BY created_at DESC",
      {}, [&](const Row& row) {
        MerchantRule rule;
        rule.id = row.text(0);
        rule.pattern = row.text(1);
        rule.categoryId = row.text(2);
        rule.isAutoLearned = row.integer(3) == 1;
        if (!row.isNull(4)) {
          const int64_t value = row.integer(4);
          // An unexpected stored number is passed over, so one odd row does not keep the other
          // rules from being listed.
          if (value == 1 || value == 2)
            rule.recurringOverride = static_cast<RecurringOverride>(value);
        }
        rule.createdAt = row.text(5);
        out.push_back(std::move(rule));
      });
  return out;
}

// The caller supplies the id and createdAt; the latter decides the rule's place in listRules.
void insertRule(DatabaseService& service, const MerchantRule& r) {
  Database& db = service.getDatabase();
  db.execute(
      "INSERT INTO merchant_rules (id, pattern, category_id, is_auto_learned, "
      "recurring_override, created_at) VALUES ($1, $2, $3, $4, $5, $6)",
      {r.id, r.pattern, r.categoryId, r.isAutoLearned, storedOverride(r.recurringOverride),
       r.createdAt});
}

void updateRule(DatabaseService& service, const std::string& id, const RuleUpdate& f) {
  Database& db = service.getDatabase();
  UpdateBuilder update("merchant_rules");
  if (f.pattern) update.set("pattern", *f.pattern);
  if (f.categoryId) update.set("category_id", *f.categoryId);
  // Tests only the outer optional: when it holds a none, storedOverride turns that into NULL. An
  // update carrying just a categoryId sets category_id and nothing else.
  if (f.recurringOverride) update.set("recurring_override", storedOverride(*f.recurringOverride));
  update.run(db, id);
}

// An id without a rule deletes nothing, and the caller is not told.
void deleteRule(DatabaseService& service, const std::string& id) {
  Database& db = service.getDatabase();
  db.execute("DELETE FROM merchant_rules WHERE id = $1", {id});
}

}  // namespace kesto
