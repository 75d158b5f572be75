// The automaton engine against the backtracking one masking used before, on the five
// patterns that keep their meaning: the same matches and the same captures.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "import/ecma_pattern.h"
#include "import/mask_patterns.h"
#include "tests/support/backtracking_pattern.h"

namespace kesto {
namespace {

// Statement-like text made of the pieces the patterns look for, shuffled.
std::string randomText(std::mt19937& random) {
  // Built once and shared by all calls. Beside plain labels and digit runs it holds characters on
  // which two engines could differ: the no-break and em spaces, the Kelvin sign U+212A, which
  // folds to "k", and Arabic-Indic digits. The full card number and the "tx 78701-1234" ending are
  // single pieces because random joining would seldom put them together.
  static const std::vector<std::string> pieces{"123",
                                               "45",
                                               "6789",
                                               "4111",
                                               " ",
                                               "  ",
                                               "-",
                                               ".",
                                               ",",
                                               ":",
                                               "#",
                                               "\n",
                                               "\u00A0",
                                               "\u2003",
                                               "Cardholder",
                                               "account",
                                               "ACCT",
                                               "a/c",
                                               "routing",
                                               "holder",
                                               "name",
                                               "Main",
                                               "Street",
                                               "Springfield",
                                               "IL",
                                               "62701",
                                               "Apt",
                                               "SUITE",
                                               "#12",
                                               "O'Neil",
                                               "Mary-Jo",
                                               "x",
                                               "Q",
                                               "\u212A",
                                               "\u0661\u0662",
                                               "\u00e9t\u00e9",
                                               "0000",
                                               "1111 2222 3333 4444",
                                               "tx 78701-1234"};
  // Both bounds of the distribution are inclusive, so the upper one has to be size() - 1 to stay
  // inside the vector.
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 40);
  std::string text;
  // Pieces are joined with nothing between them, so neighbours merge into new runs: "4111"
  // followed by "45" gives the six digits "411145". Spaces and punctuation appear only when they
  // are picked themselves.
  for (int i = length(random); i > 0; --i) text += pieces[pick(random)];
  return text;
}

// Compiles the pattern with both engines and compares every span of every match. A failed ASSERT
// leaves only this helper, so the caller goes on with its next text.
void expectSameMatches(const std::string& pattern, const std::string& text) {
  const CompiledPattern automaton(pattern);
  const fixtures::BacktrackingPattern backtracking(pattern);
  const auto reference = backtracking.findAll(text);
  if (reference.abandonedPositions > 0) return;  // the reference gave up: nothing to compare
  const PatternMatches found = automaton.findAll(text);
  // The counts must be equal before the loops start, since one index is used for both result
  // lists. The same holds for the group counts of each match.
  ASSERT_EQ(found.matches.size(), reference.found.matches.size()) << text;
  for (std::size_t i = 0; i < found.matches.size(); ++i) {
    ASSERT_EQ(found.matches[i].size(), reference.found.matches[i].size()) << text;
    for (std::size_t g = 0; g < found.matches[i].size(); ++g) {
      EXPECT_EQ(found.matches[i][g].start, reference.found.matches[i][g].start)
          << "match " << i << " group " << g << " in: " << text;
      EXPECT_EQ(found.matches[i][g].end, reference.found.matches[i][g].end)
          << "match " << i << " group " << g << " in: " << text;
    }
  }
}

// The fixed texts and 400 random ones are gathered before the first pattern runs, so each pattern
// is tried on the same 415 texts.
TEST(PatternEngine, AgreesWithTheBacktrackingEngineOnTheFirstFivePatterns) {
  const std::vector<std::string> fixed{
      "SSN 123-45-6789 on file",
      "id 123\u00A045\u00A06789",
      "ref 1234-56-7890 x",
      "CARDHOLDER: Ann Bee Cee Dee Eve Fay",
      "account  holder   Mary-Jo O'Neil",
      "Primary Cardholder: Jane Quinn Public",
      "Cardholder: \u212Aate Smith",
      "Mail to 123 Main Street, Springfield, IL 62701 today",
      "at 4500 Oak Ave Suite 210, Austin, tx 78701-1234",
      "03/02 WALMART SUPERCENTER 1234 AUSTIN TX 78701 45.00",
      "Account: 1234-5678-9012 due",
      "Acct #98765 4321",
      "Card 4111 1111 1111 1234 used",
      "6011-0000-0000-0000-123",
      "\u0661\u0662\u0663-\u0664\u0665-\u0666\u0667\u0668\u0669",
  };
  // The constant seed makes a failure repeatable: the generator gives the same sequence on every
  // run.
  std::mt19937 random(20240302);
  std::vector<std::string> texts = fixed;
  for (int i = 0; i < 400; ++i) texts.push_back(randomText(random));
  for (const LegacyMaskPattern& legacy : legacyMaskPatterns()) {
    // The trace names the pattern, which the messages of the helper leave out.
    SCOPED_TRACE(std::string(legacy.what));
    for (const std::string& text : texts) expectSameMatches(legacy.pattern, text);
  }
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

// The holder names are found from the match's bounds and the label's end instead of the
// pattern's own group, which is far cheaper to work out: both must agree.
TEST(PatternEngine, TheLabelEndsWhereTheHolderNameGroupStarts) {
  // Walks through all matches of each text, asking three questions at the same position: the full
  // match with its groups, the bounds alone, and where the label ends. Span 0 is the whole match
  // and span 1 the holder name.
  const CompiledPattern pattern(holderNamePattern());
  const CompiledPattern label(holderNameLabelPattern());
  const char* texts[] = {
      "Account holders:  Mr. Jane Q. Public",
      "ACCOUNT HOLDER: PUBLIC, JANE Q",
      "Customer Name:\tDr O'Neil-Smith Ann",
      "Name on card: Jane Public Name: John Doe",
      "Cardholder:: Mme Élodie Brûlé, statement",
      "Prepared for JANE DOE\nprimary cardholder Jane Doe",
      "Kontoinhaber: Herr Jürgen Müller customer: A B",
  };
  for (const std::string text : texts) {
    std::size_t pos = 0;
    int found = 0;
    while (true) {
      const std::vector<MatchSpan> full = pattern.matchFrom(text, pos);
      const MatchSpan bounds = pattern.boundsFrom(text, pos);
      if (full.empty()) {
        // The cheap search must agree on the absence of a match as well, or it would report a name
        // where the full one finds none.
        EXPECT_FALSE(bounds.matched()) << text;
        break;
      }
      ++found;
      EXPECT_EQ(bounds.start, full[0].start) << text;
      EXPECT_EQ(bounds.end, full[0].end) << text;
      // The label pattern is applied exactly at the start of the match, not searched for, and its
      // end must be the first byte of the name.
      EXPECT_EQ(label.matchEndAt(text, full[0].start), full[1].start) << text;
      // The name runs to the end of the match, so the label's end and the match's end together
      // give the whole name span.
      EXPECT_EQ(full[1].end, full[0].end) << text;
      // Resuming at the end of the match lets a text with two labels, such as "Name on card: Jane
      // Public Name: John Doe", be checked at both.
      pos = full[0].end;
    }
    // Without this a text in which neither search finds anything would pass with no span compared.
    EXPECT_GT(found, 0) << text;
  }
}

// Phone numbers are masked from the match's bounds too: the number is the labelled match from
// its first "+", "(" or digit on, and the whole unlabelled match.
TEST(PatternEngine, PhoneNumbersFollowFromTheBoundsOfTheirMatch) {
  const CompiledPattern labelled(labelledPhonePattern());
  const CompiledPattern unlabelled(unlabelledPhonePattern());
  const char* texts[] = {
      "Tel: +44 (0)20 7946 0958",      "Telephone no. 020 7946 0958", "T\u00e9l : 01 23 45 67 89",
      "phone number:# (217) 555-0143", "mob. 07700 900123 fax 1 2",   "call +1 212-555-0143 or",
  };
  for (const std::string text : texts) {
    // Every text is tried with both patterns. A pattern that finds nothing in a text simply ends
    // its loop.
    for (const CompiledPattern* pattern : {&labelled, &unlabelled}) {
      std::size_t pos = 0;
      while (true) {
        const std::vector<MatchSpan> full = pattern->matchFrom(text, pos);
        if (full.empty()) break;
        EXPECT_EQ(full[1].end, full[0].end) << text;
        std::size_t start = full[0].start;
        // Works out the expected start by hand. In "Tel: +44 (0)20 7946 0958" a scan from the "T"
        // at 0 stops at the "+" at 5, so the group has to start at 5.
        while (std::string_view("+(0123456789").find(text[start]) == std::string_view::npos) {
          ++start;
        }
        EXPECT_EQ(full[1].start, start) << text;
        // An unlabelled match has no text before the number, so the scan must not have moved at
        // all.
        if (pattern == &unlabelled) {
          EXPECT_EQ(full[1].start, full[0].start) << text;
        }
        pos = full[0].end;
      }
    }
  }
}

}  // namespace
}  // namespace kesto
