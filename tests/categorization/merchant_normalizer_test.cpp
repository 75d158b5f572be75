#include "categorization/merchant_normalizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "storage/default_categories.h"

namespace kesto {
namespace {

TEST(NormalizeMerchantTest, ReducesPrintedNamesToStableKeys) {
  struct Case {
    const char* raw;
    const char* normalized;
  };
  const std::vector<Case> cases{
      {"sq *Blue Bottle Coffee", "BLUE BOTTLE COFFEE"},
      {"AMZN Mktp US*2K4LL1234", "AMAZON"},
      {"GOOGLE *YouTube Premium", "GOOGLE"},
      {"Venmo *John", "VENMO"},
      {"Target T-1234 #0042 Minneapolis MN", "TARGET T-1234"},
      {"Starbucks Store 12345 Seattle WA", "STARBUCKS"},
      {"WHOLEFDS MKT 10234 AUSTIN TX 78701", "WHOLEFDS MKT 10234 AUSTIN"},
      {"Shell Oil 5744 Houston TX", "SHELL OIL 5744 HOUSTON"},
      {"UBER *TRIP X7K2P9QZ", "UBER *TRIP"},
      {"TST* Corner Cafe 07/14", "CORNER CAFE"},
      {"Joes Restaurant", "JOES"},
      {"SQ *", ""},
      // Edges: empty, blank, surrounding white space of every kind.
      {"", ""},
      {" \t\n ", ""},
      {"\xC2\xA0 Corner Cafe \xE3\x80\x80\xEF\xBB\xBF", "CORNER CAFE"},
      // Non-ASCII letters are upper-cased in full; sharp s becomes SS.
      {"Bäckerei Müller", "BÄCKEREI MÜLLER"},
      {"straße café", "STRASSE CAFÉ"},
      // A no-break space counts as white space inside the patterns too.
      {"Shell Oil\xC2\xA0TX", "SHELL OIL"},
      // A prefix with a replacement also goes through the clean-up, which leaves it.
      {"amazon.com*XY12 Seattle WA", "AMAZON"},
      {"PayPal *Spotify", "SPOTIFY"},
      // "Any character" stops at a line break and the end means the end of the whole text.
      {"Shop #12\nnext line", "SHOP #12\nNEXT LINE"},
      {"Shop #12\rnext line", "SHOP #12\rNEXT LINE"},
      {"Shop #12\xE2\x80\xA8next line", "SHOP #12\xE2\x80\xA8NEXT LINE"},
      // Long ordinary words are cut like reference codes.
      {"Pizza Napoletana", "PIZZA"},
      // A state with a five-plus-four-digit postal code.
      {"Corner Deli NY 10001-1234", "CORNER DELI"},
      // Nothing to remove.
      {"Cafe 7", "CAFE 7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalizeMerchant(c.raw), c.normalized) << "raw: \"" << c.raw << "\"";
  }
}

TEST(NormalizeMerchantTest, GivesTheSameKeysFromManyThreads) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (std::size_t t = 0; t < wrong.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        if (normalizeMerchant("Starbucks Store 12345 Seattle WA") != "STARBUCKS") ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(TextCaseTest, TrimsJavaScriptWhiteSpaceOnly) {
  EXPECT_EQ(trimWhiteSpace("\xE2\x80\xA8 a b \xE2\x80\x89"), "a b");  // U+2028, U+2009
  EXPECT_EQ(trimWhiteSpace("\xE2\x80\x8B"
                           "a"),
            "\xE2\x80\x8B"
            "a");                                           // U+200B is no space
  EXPECT_EQ(trimWhiteSpace("\xFF a \xFF"), "\xFF a \xFF");  // broken bytes stay
  EXPECT_EQ(toUpperCase("ﬁx ǆ"), "FIX Ǆ");
}

TEST(MerchantRuleTest, RuleMatchesUpperCasedSubstringsOfTheMerchant) {
  EXPECT_TRUE(ruleMatches("starbucks", "STARBUCKS STORE 123"));
  EXPECT_TRUE(ruleMatches("  Bucks ", "Starbucks"));
  EXPECT_TRUE(ruleMatches("straße", "STRASSE CAFE"));
  EXPECT_FALSE(ruleMatches("", "ANYTHING"));
  EXPECT_FALSE(ruleMatches(" \t", "ANYTHING"));
  EXPECT_FALSE(ruleMatches("", ""));
  EXPECT_FALSE(ruleMatches("STARBUCKS COFFEE", "STARBUCKS"));
}

TEST(MerchantRuleTest, FirstMatchingRuleInListOrderWins) {
  const std::vector<MerchantRule> rules{
      {"blank", "   ", "dining", false, std::nullopt, "2026-03-01T00:00:00.000Z"},
      {"newer", "uber", "transportation", true, std::nullopt, "2026-02-01T00:00:00.000Z"},
      {"older", "UBER *EATS", "dining", false, RecurringOverride::Never,
       "2026-01-01T00:00:00.000Z"},
  };
  EXPECT_EQ(findMatchingRule(rules, "UBER *EATS")->id, "newer");
  EXPECT_EQ(findMatchingRule({rules[2]}, "uber *eats pending")->id, "older");
  EXPECT_EQ(findMatchingRule(rules, "LYFT"), std::nullopt);
  EXPECT_EQ(findMatchingRule({}, "UBER"), std::nullopt);
}

TEST(MerchantRuleTest, PatternEqualsIgnoresCaseAndSurroundingSpace) {
  EXPECT_TRUE(patternEquals(" starbucks ", "STARBUCKS"));
  EXPECT_TRUE(patternEquals("", "  "));
  EXPECT_FALSE(patternEquals("STAR BUCKS", "STARBUCKS"));
  EXPECT_FALSE(patternEquals("STARBUCKS 1", "STARBUCKS"));
}

TEST(DefaultCategoriesTest, SwatchesAreTheColoursOfTheFirstTwelveDefaults) {
  const auto& defaults = defaultCategories();
  ASSERT_EQ(defaults.size(), 19u);
  for (std::size_t i = 0; i < categorySwatches.size(); ++i) {
    EXPECT_EQ(defaults[i].color, categorySwatches[i]);
  }
  // Every default icon but the investment one is offered by the picker.
  for (const Category& c : defaults) {
    const bool offered =
        std::find(categoryIconSet.begin(), categoryIconSet.end(), c.icon) != categoryIconSet.end();
    EXPECT_EQ(offered, c.id != "investment") << c.id;
  }
}

}  // namespace
}  // namespace kesto
