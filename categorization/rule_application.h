#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <vector>

#include "storage/default_categories.h"
#include "storage/merchant_rule.h"
#include "common/clock.h"
#include "storage/category_store.h"
#include "storage/database_service.h"
#include "storage/rule_store.h"

namespace kesto {

// What a rule decides for one extracted row: the current name of the rule's category, with
// full confidence. None when no rule matches, or when the first matching rule names a
// category that no longer exists (no other rule is tried then).
struct RuleVerdict {
  std::string categoryName;
  double confidence = 1.0;
};
std::optional<RuleVerdict> ruleVerdictFor(const std::string& rawMerchant,
                                          const std::vector<MerchantRule>& rulesNewestFirst,
                                          const std::vector<Category>& categories);

// Any extracted row with the three fields the rule pass reads and writes; the import's
// parsed transaction fits as it is.
template <typename Row>
concept RuleCandidate = requires(Row row) {
  { row.merchant } -> std::convertible_to<std::string>;
  row.category = std::string();
  row.confidence = 1.0;
};

// The rule pass over extracted rows, with the rules (newest first) and categories given.
template <RuleCandidate Row>
void applyRules(std::vector<Row>& rows, const std::vector<MerchantRule>& rulesNewestFirst,
                const std::vector<Category>& categories) {
  for (Row& row : rows) {
    if (auto verdict = ruleVerdictFor(row.merchant, rulesNewestFirst, categories)) {
      row.category = verdict->categoryName;
      row.confidence = verdict->confidence;
    }
  }
}

// Reads all rules (newest first) and categories from the store and runs the rule pass.
template <RuleCandidate Row>
void applyRulesToParsedTransactions(DatabaseService& service, std::vector<Row>& rows) {
  applyRules(rows, listRules(service), listCategories(service));
}

// The store half of learning from a correction in the import review: the first stored rule
// (newest first) whose pattern equals the normalized merchant gets the new category (only
// that); without one an auto-learned rule for the merchant is stored. Returns the rule as
// stored. One write, all or nothing.
MerchantRule learnRuleFromCorrection(DatabaseService& service, const Clock& clock,
                                     const std::string& normalizedMerchant,
                                     const std::string& categoryId);

// Whether saving a transaction edit should ask to always categorize the merchant this way:
// the category changed, the trimmed merchant is not empty, and no rule of the page's list
// already says exactly this. Gives the normalized key to ask about, or none.
std::optional<std::string> rulePromptKey(const std::string& previousCategoryId,
                                         const std::string& newCategoryId,
                                         const std::string& merchant,
                                         const std::vector<MerchantRule>& pageRules);

// The store half of "Yes" to that question: a rule of the page's list whose pattern equals
// the key gets the new category (flag and creation time kept), in the store and in the list;
// otherwise a manual rule is stored and appended to the list. The list changes only after
// the store write succeeded. Returns the rule as stored.
MerchantRule saveRuleFromPrompt(DatabaseService& service, const Clock& clock,
                                std::vector<MerchantRule>& pageRules, const std::string& key,
                                const std::string& categoryId);

}  // namespace kesto
