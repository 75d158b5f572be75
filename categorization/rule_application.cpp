/*
 * Applies merchant rules to transactions and creates or changes them when the user corrects a
 * category. Lookups normalize the raw merchant first, so they compare the same kind of key that
 * the prompt offers for a new rule. Both saving paths reuse a rule with an equal pattern before
 * inserting one; learning searches the database, whereas the prompt path searches and updates the
 * page's own list.
 */
#include "categorization/rule_application.h"

#include "categorization/merchant_normalizer.h"
#include "common/ids.h"
#include "common/text.h"

namespace kesto {

std::optional<RuleVerdict> ruleVerdictFor(const std::string& rawMerchant,
                                          const std::vector<MerchantRule>& rulesNewestFirst,
                                          const std::vector<Category>& categories) {
  const auto rule = findMatchingRule(rulesNewestFirst, normalizeMerchant(rawMerchant));
  if (!rule) return std::nullopt;
  for (const Category& c : categories) {
    if (c.id == rule->categoryId) return RuleVerdict{c.name, 1.0};
  }
  // A rule whose category is not in the list ends the search without a verdict; older matching
  // rules are not tried.
  return std::nullopt;
}

MerchantRule learnRuleFromCorrection(DatabaseService& service, const Clock& clock,
                                     const std::string& normalizedMerchant,
                                     const std::string& categoryId) {
  Database& db = service.getDatabase();
  MerchantRule stored;
  // Search and write share one transaction, so the choice between update and insert rests on the
  // rules as read here.
  db.transaction([&] {
    for (const MerchantRule& rule : listRules(service)) {
      if (!patternEquals(rule.pattern, normalizedMerchant)) continue;
      updateRule(service, rule.id, RuleUpdate{std::nullopt, categoryId, std::nullopt});
      stored = rule;
      stored.categoryId = categoryId;
      // Leaves only the lambda; the function goes on to return stored, which keeps the existing
      // rule's id and creation time.
      return;
    }
    stored = MerchantRule{randomUuid(), normalizedMerchant, categoryId,
                          true,         std::nullopt,       clock.nowIso()};
    insertRule(service, stored);
  });
  return stored;
}

std::optional<std::string> rulePromptKey(const std::string& previousCategoryId,
                                         const std::string& newCategoryId,
                                         const std::string& merchant,
                                         const std::vector<MerchantRule>& pageRules) {
  if (newCategoryId == previousCategoryId) return std::nullopt;
  if (trimWhiteSpace(merchant).empty()) return std::nullopt;
  // For example, "Blue Bottle #0042" becomes "BLUE BOTTLE".
  std::string key = normalizeMerchant(merchant);
  for (const MerchantRule& rule : pageRules) {
    // Both must agree to suppress the prompt. An equal pattern with another category still
    // prompts, and saving then redirects that rule.
    if (rule.categoryId == newCategoryId && patternEquals(rule.pattern, key)) return std::nullopt;
  }
  return key;
}

MerchantRule saveRuleFromPrompt(DatabaseService& service, const Clock& clock,
                                std::vector<MerchantRule>& pageRules, const std::string& key,
                                const std::string& categoryId) {
  for (MerchantRule& rule : pageRules) {
    if (!patternEquals(rule.pattern, key)) continue;
    updateRule(service, rule.id, RuleUpdate{std::nullopt, categoryId, std::nullopt});
    // Changed after the database call, so if that throws the page's list keeps its old category.
    rule.categoryId = categoryId;
    return rule;
  }
  MerchantRule created{randomUuid(), key, categoryId, false, std::nullopt, clock.nowIso()};
  insertRule(service, created);
  pageRules.push_back(created);
  return created;
}

}  // namespace kesto
