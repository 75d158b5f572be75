/*
 * Checks how categories and merchant rules decide where a transaction belongs. The first test
 * covers the functions that pick out transfers, card payments and investments. The others put
 * rules into a test store, apply them to extracted rows, and change them through a correction or
 * the prompt. Rules come back from the store newest first, and that order settles which of several
 * matching rules wins.
 */
#include "categorization/category_rules.h"

#include <gtest/gtest.h>

#include "categorization/rule_application.h"
#include "common/error.h"
#include "storage/rule_store.h"
#include "storage/transaction_store.h"
#include "tests/storage/store_fixture.h"

namespace kesto {
namespace {

// Only the id and the name matter to these tests; the other fields get fixed values.
Category category(std::string id, std::string name) {
  return Category{std::move(id), std::move(name), "#000000", "tag", 0, false, {}, false};
}

TEST(CategoryRules, TransferLikeCategoriesAreFoundByIdOrByNameInAnyCase) {
  const std::vector<Category> categories = {
      category("u1", "TRANSFERS"), category("u2", "credit card PAYMENTS"),
      category("u3", "Investment"), category("u4", "Transfers out")};
  // The two built-in ids are in the result although the list does not contain them. Names must
  // match as a whole, so "Transfers out" is left out.
  EXPECT_EQ(transferCategoryIds(categories),
            (std::set<std::string>{"transfers", "credit_card_payments", "u1", "u2"}));
  EXPECT_EQ(creditCardPaymentCategoryIds(categories),
            (std::set<std::string>{"credit_card_payments", "u2"}));

  // Built from the category list, so it knows that u1 is a transfer category by its name. The two
  // functions below see only the id: for "u1" this one excludes, while isNonSpendingCategory()
  // says no.
  const SpendingExclusion excluded = isExcludedFromSpending(categories);
  struct Case {
    const char* category;
    bool isExcluded;
    bool excludedFromSpending;
    bool nonSpending;
    bool investmentOrExcluded;
  } cases[] = {
      {"dining", false, false, false, false},
      {"dining", true, true, true, true},
      {"u1", false, true, false, false},
      {"transfers", false, true, true, false},
      {"credit_card_payments", false, true, true, false},
      {"investment", false, true, true, true},
      {"u3", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.category);
    Transaction t;
    t.category = c.category;
    t.isExcluded = c.isExcluded;
    EXPECT_EQ(excluded(t), c.excludedFromSpending);
    EXPECT_EQ(isNonSpendingCategory(c.category, c.isExcluded), c.nonSpending);
    EXPECT_EQ(isInvestmentOrExcluded(c.category, c.isExcluded), c.investmentOrExcluded);
  }
}

// The shape the import's extracted rows have; the rule pass only touches these fields.
struct ExtractedRow {
  std::string merchant;
  std::string category;
  double confidence = 0;
  double amount = 0;
};

class RuleApplicationTest : public fixtures::StoreTest {
 protected:
  // The time of creation ranks the rules against each other, so tests give it explicitly. The rule
  // is stored as one that was not learned automatically.
  void addRule(const std::string& id, const std::string& pattern, const std::string& categoryId,
               const std::string& createdAt) {
    insertRule(service, MerchantRule{id, pattern, categoryId, false, {}, createdAt});
  }
};

TEST_F(RuleApplicationTest, TheNewestMatchingRuleNamesTheCategoryWithFullConfidence) {
  addRule("old", "starbucks", "dining", "2026-01-01T00:00:00.000Z");
  addRule("new", "STARBUCKS RESERVE", "shopping", "2026-02-01T00:00:00.000Z");
  // The newest rule of the three, so it would win on every row if a blank pattern matched
  // anything.
  addRule("blank", "  ", "travel", "2026-03-01T00:00:00.000Z");
  std::vector<ExtractedRow> rows = {{"Starbucks Reserve Roastery", "Food", 0.4, -5},
                                    {"SQ *STARBUCKS STORE 123", "Food", 0.5, -6},
                                    {"SQ *", "Other", 0.3, -1},
                                    {"Corner Shop", "Groceries", 0.9, -2}};
  applyRulesToParsedTransactions(service, rows);
  // Both Starbucks patterns occur in this merchant and the newer rule wins. The rule holds the id
  // "shopping", while the row receives the category's name.
  EXPECT_EQ(rows[0].category, "Shopping");
  EXPECT_EQ(rows[0].confidence, 1.0);
  // "STARBUCKS RESERVE" does not occur in this merchant, so the older rule applies.
  EXPECT_EQ(rows[1].category, "Dining");
  EXPECT_EQ(rows[2].category, "Other");  // empty merchant, blank pattern: no match
  EXPECT_EQ(rows[3].category, "Groceries");
  EXPECT_EQ(rows[3].confidence, 0.9);
}

TEST_F(RuleApplicationTest, ARuleWhoseCategoryIsGoneLeavesTheRowAsExtracted) {
  addRule("old", "UBER", "transportation", "2026-01-01T00:00:00.000Z");
  addRule("new", "UBER", "transportation", "2026-02-01T00:00:00.000Z");
  const std::vector<MerchantRule> rules = listRules(service);
  // applyRules() takes the categories as an argument, so the rules' category can be missing here
  // without a change to the store.
  std::vector<Category> categories = {category("travel", "Travel")};
  std::vector<ExtractedRow> rows = {{"UBER TRIP", "Travel", 0.6, -9}};
  applyRules(rows, rules, categories);
  EXPECT_EQ(rows[0].category, "Travel");
  // The confidence must stay as well: 1.0 is only for rows that a rule has really categorized.
  EXPECT_EQ(rows[0].confidence, 0.6);
}

TEST_F(RuleApplicationTest, LearningFromAReviewCorrectionUpdatesOrCreatesOneRule) {
  addRule("r1", "netflix", "entertainment", "2026-01-01T00:00:00.000Z");
  // The existing rule is found in spite of the different case and keeps its id and its spelling;
  // only the category changes.
  const MerchantRule updated = learnRuleFromCorrection(service, clock, "NETFLIX", "subscriptions");
  EXPECT_EQ(updated.id, "r1");
  EXPECT_EQ(updated.pattern, "netflix");
  EXPECT_FALSE(updated.isAutoLearned);  // flag and time of the existing rule stay

  const MerchantRule created = learnRuleFromCorrection(service, clock, "SPOTIFY", "subscriptions");
  EXPECT_TRUE(created.isAutoLearned);
  EXPECT_EQ(created.createdAt, "2026-03-15T12:00:00.000Z");

  const auto rules = listRules(service);
  ASSERT_EQ(rules.size(), 2u);
  // The stored rules must equal the returned ones in all their JSON fields, with the newer one
  // first.
  EXPECT_EQ(rules[0].toJson(), created.toJson());
  EXPECT_EQ(rules[1].toJson(), updated.toJson());
}

TEST_F(RuleApplicationTest, ThePromptAsksOnlyForANewCategoryAndSavesIntoThePageList) {
  addRule("r1", "SHELL", "transportation", "2026-01-01T00:00:00.000Z");
  std::vector<MerchantRule> page = listRules(service);

  // No prompt when the category stays the same, when the merchant is blank, or when a rule already
  // leads to the new category. The last call finds a rule with another category, so it asks and
  // gives the key in capitals.
  EXPECT_EQ(rulePromptKey("dining", "dining", "Shell", page), std::nullopt);
  EXPECT_EQ(rulePromptKey("dining", "travel", "   ", page), std::nullopt);
  EXPECT_EQ(rulePromptKey("dining", "transportation", "shell", page), std::nullopt);
  EXPECT_EQ(rulePromptKey("dining", "travel", "Shell", page), "SHELL");

  saveRuleFromPrompt(service, clock, page, "SHELL", "travel");
  // The rule for SHELL is replaced in place, both in the page's list and in the store, so there is
  // no second entry.
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].categoryId, "travel");
  EXPECT_EQ(listRules(service)[0].categoryId, "travel");

  const MerchantRule created = saveRuleFromPrompt(service, clock, page, "BP", "travel");
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page.back().id, created.id);  // appended: ranks last until the page reloads
  EXPECT_FALSE(created.isAutoLearned);

  // A failed store write leaves the page's list as it was.
  service.closeDatabase();
  EXPECT_THROW(saveRuleFromPrompt(service, clock, page, "ESSO", "travel"), Error);
  EXPECT_EQ(page.size(), 2u);
}

}  // namespace
}  // namespace kesto
