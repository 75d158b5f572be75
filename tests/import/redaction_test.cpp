#include "import/redaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"

namespace kesto {
namespace {

struct RedactionCase {
  const char* what;
  std::string input;
  std::string expected;
};

class RedactionTable : public ::testing::TestWithParam<RedactionCase> {};

TEST_P(RedactionTable, ReplacesOnlyPersonalData) {
  EXPECT_EQ(redactPersonalData(GetParam().input), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedactionTable,
    ::testing::Values(
        // Social security numbers.
        RedactionCase{"ssn with hyphens", "SSN 123-45-6789 on file", "SSN [SSN_REDACTED] on file"},
        RedactionCase{"ssn with spaces", "id 123 45 6789.", "id [SSN_REDACTED]."},
        RedactionCase{"ssn with no-break spaces count as white space", "id 123\u00A045\u00A06789",
                      "id [SSN_REDACTED]"},
        RedactionCase{"ssn glued to a longer number", "ref 1234-56-7890 x", "ref 1234-56-7890 x"},
        RedactionCase{"ssn with a fifth final digit", "ref 123-45-67890", "ref 123-45-67890"},
        RedactionCase{"digits of other scripts are not digits",
                      "\u0661\u0662\u0663-\u0664\u0665-\u0666\u0667\u0668\u0669",
                      "\u0661\u0662\u0663-\u0664\u0665-\u0666\u0667\u0668\u0669"},
        // Holder names after a label.
        RedactionCase{"cardholder and two words", "Cardholder: John Smith",
                      "Cardholder: [NAME_REDACTED]"},
        RedactionCase{"five words at most", "CARDHOLDER: Ann Bee Cee Dee Eve Fay",
                      "CARDHOLDER: [NAME_REDACTED] Fay"},
        RedactionCase{"label with spaces, any case", "account  holder   Mary-Jo O'Neil",
                      "account  holder   [NAME_REDACTED]"},
        RedactionCase{"primary holder", "Primary Cardholder: Jane Quinn Public",
                      "Primary Cardholder: [NAME_REDACTED]"},
        RedactionCase{"one-letter words end the name", "Cardholder: Jane Q Public",
                      "Cardholder: Jane Q Public"},
        RedactionCase{"one word is not a name", "Cardholder: John", "Cardholder: John"},
        RedactionCase{"a number is not a name", "Cardholder: 12 Main", "Cardholder: 12 Main"},
        RedactionCase{"kelvin sign is not a letter K", "Cardholder: \u212Aate Smith",
                      "Cardholder: \u212Aate Smith"},
        // Postal addresses.
        RedactionCase{"street, city, state and zip",
                      "Mail to 123 Main Street, Springfield, IL 62701 today",
                      "Mail to [ADDRESS_REDACTED] today"},
        RedactionCase{"zip plus four and a suite",
                      "at 4500 Oak Ave Suite 210, Austin, tx 78701-1234", "at [ADDRESS_REDACTED]"},
        RedactionCase{"no zip, no address", "Invoice 123 total paid on Main Street, IL",
                      "Invoice 123 total paid on Main Street, IL"},
        // Account and routing numbers after a label.
        RedactionCase{"account and a hyphenated twelve-digit number", "Account: 1234-5678-9012 due",
                      "Account: [ACCOUNT_REDACTED_9012] due"},
        RedactionCase{"routing number", "Routing 021000021", "Routing [ACCOUNT_REDACTED_0021]"},
        RedactionCase{"acct with a hash", "Acct #98765 4321", "Acct #[ACCOUNT_REDACTED_4321]"},
        RedactionCase{"a word between label and number", "Account number: 1234-5678-9012",
                      "Account number: 1234-5678-9012"},
        RedactionCase{"too short after a label", "acct 12345", "acct 12345"},
        // Card numbers.
        RedactionCase{"sixteen digits in groups of four", "Card 4111 1111 1111 1234 used",
                      "Card [CARD_REDACTED_1234] used"},
        RedactionCase{"nineteen digits", "no 6011000000000000123", "no [CARD_REDACTED_0123]"},
        RedactionCase{"the last four must stand together", "6011-0000-0000-0000-123",
                      "[CARD_REDACTED_0000]-123"},
        RedactionCase{"fifteen digits are too few", "Amex 378282246310005", "Amex 378282246310005"},
        // Order: the card pass sees the text after the account pass.
        RedactionCase{"account label wins over the card pattern", "Account: 4111 1111 1111 1234",
                      "Account: [ACCOUNT_REDACTED_1234]"},
        RedactionCase{"malformed UTF-8 becomes a replacement character", "a\xFF b", "a\uFFFD b"}));

// Each of these would take a backtracking matcher quadratic or worse time; they must finish
// and leave the personal data after them redacted.
TEST(RedactionCost, AdversarialRunsFinishAndLaterDataIsStillRedacted) {
  // A matcher that gives up says so in the log; that stays out of the test output.
  const fixtures::LogCapture logs;
  const std::string tail = " Mail to 12 Main Street, Springfield, IL 62701";
  const std::string tailRedacted = " Mail to [ADDRESS_REDACTED]";

  const std::string digits(300'000, '7');
  EXPECT_EQ(redactPersonalData(digits + tail), digits + tailRedacted);

  const std::string spaces = "1 a" + std::string(50'000, ' ') + "end.";
  EXPECT_EQ(redactPersonalData(spaces + tail), spaces + tailRedacted);

  std::string words = "Cardholder:";
  for (int i = 0; i < 50'000; ++i) words += " Abcdef";
  const std::string wordsOut = redactPersonalData(words + tail);
  EXPECT_TRUE(wordsOut.starts_with("Cardholder: [NAME_REDACTED] Abcdef"));
  EXPECT_TRUE(wordsOut.ends_with(tailRedacted));

  std::string digitGroups;
  for (int i = 0; i < 50'000; ++i) digitGroups += "12 34 ";
  EXPECT_EQ(redactPersonalData(digitGroups), digitGroups);
}

}  // namespace
}  // namespace kesto
