/*
 * Checks the masking of personal data in statement text, mostly through tables of inputs and
 * expected outputs that one parameterised test runs. Found items are replaced by bracketed tokens,
 * some of which keep the last four digits, and the text around them has to come through unchanged.
 * Many rows therefore hold look-alikes, such as amounts, dates and numbers with a wrong check
 * digit, that must stay readable. The remaining tests cover very long inputs, a list of entries
 * that are masked wherever they appear, and the splitting of masked text back into plain pieces
 * and tokens.
 */
#include "import/redaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kesto {
namespace {

// One row of a table. The description serves only to name the row when it fails, while the other
// two strings are complete texts, not fragments to look for.
struct RedactionCase {
  const char* what;
  std::string input;
  std::string expected;
};

// Adds nothing to the gtest base. It exists so that several tables, each instantiated under its
// own prefix, can feed the same test, and a new case needs only a new row.
class RedactionTable : public ::testing::TestWithParam<RedactionCase> {};

TEST_P(RedactionTable, ReplacesOnlyPersonalData) {
  // Compares the whole output, so masking too much fails just as masking too little does.
  EXPECT_EQ(redactPersonalData(GetParam().input), GetParam().expected) << GetParam().what;
}

// Rows that stay unchanged mark the limits of each pattern: "123-45-67890" has one digit too many
// for an SSN, and fifteen digits are too few for a card. In "6011-0000-0000-0000-123" the last
// four of the nineteen digits are split by a hyphen, so the match falls back to the first sixteen,
// giving "[CARD_REDACTED_0000]" and leaving "-123". "Account: 4111 1111 1111 1234" fits two
// patterns and gets the account token, because that pass runs first and leaves no digits for the
// card pass to find.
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
        RedactionCase{"initials belong to the name", "Cardholder: Jane Q Public",
                      "Cardholder: [NAME_REDACTED]"},
        RedactionCase{"one word is not a name", "Cardholder: John", "Cardholder: John"},
        RedactionCase{"a number is not a name", "Cardholder: 12 Main", "Cardholder: 12 Main"},
        RedactionCase{"a capital of any script starts a name", "Cardholder: \u212Aate Smith",
                      "Cardholder: [NAME_REDACTED]"},
        // Postal addresses after a label.
        RedactionCase{"street, city, state and zip",
                      "Address: 123 Main Street, Springfield, IL 62701 today",
                      "Address: [ADDRESS_REDACTED] today"},
        RedactionCase{"zip plus four and a suite",
                      "Mailing address 4500 Oak Ave Suite 210, Austin, tx 78701-1234",
                      "Mailing address [ADDRESS_REDACTED]"},
        RedactionCase{"no zip, no address", "Invoice 123 total paid on Main Street, IL",
                      "Invoice 123 total paid on Main Street, IL"},
        // Account and routing numbers after a label.
        RedactionCase{"account and a hyphenated twelve-digit number", "Account: 1234-5678-9012 due",
                      "Account: [ACCOUNT_REDACTED_9012] due"},
        RedactionCase{"routing number", "Routing 021000021", "Routing [ACCOUNT_REDACTED_0021]"},
        RedactionCase{"acct with a hash", "Acct #98765 4321", "Acct #[ACCOUNT_REDACTED_4321]"},
        RedactionCase{"account number with its word", "Account number: 1234-5678-9012",
                      "Account number: [ACCOUNT_REDACTED_9012]"},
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

// Each of these took a backtracking matcher quadratic or worse time; they finish and the
// personal data after them is still masked.
TEST(RedactionCost, AdversarialRunsFinishAndLaterDataIsStillRedacted) {
  // Put behind the long runs to show that masking still works after them. Only the address is
  // replaced, its label stays.
  const std::string tail = " Address: 12 Main Street, Springfield, IL 62701";
  const std::string tailRedacted = " Address: [ADDRESS_REDACTED]";

  // A single run far too long for any identifier. A matcher that started at each digit and read on
  // to the end of the run would take about 300,000 * 300,000 / 2, or 45 billion, steps.
  const std::string digits(300'000, '7');
  EXPECT_EQ(redactPersonalData(digits + tail), digits + tailRedacted);

  // Begins like a street address, with a number and a word, and then offers 50,000 spaces that a
  // matcher could divide up in many ways. All of them have to be in the output again.
  const std::string spaces = "1 a" + std::string(50'000, ' ') + "end.";
  EXPECT_EQ(redactPersonalData(spaces + tail), spaces + tailRedacted);

  // After the label, each of the 50,000 capitalised words could belong to the name. Only the two
  // ends of the result are checked, so what becomes of the words in between is left open here.
  std::string words = "Cardholder:";
  for (int i = 0; i < 50'000; ++i) words += " Abcdef";
  const std::string wordsOut = redactPersonalData(words + tail);
  EXPECT_TRUE(wordsOut.starts_with("Cardholder: [NAME_REDACTED]"));
  EXPECT_TRUE(wordsOut.ends_with(tailRedacted));

  // Groups of two digits without end, 300,000 characters in all, which look like the start of a
  // spaced number again and again but never complete one. Nothing may be replaced.
  std::string digitGroups;
  for (int i = 0; i < 50'000; ++i) digitGroups += "12 34 ";
  EXPECT_EQ(redactPersonalData(digitGroups), digitGroups);
}

// Identifiers beyond the first five patterns, and what must stay readable beside them.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, RedactionTable,
    ::testing::Values(
        RedactionCase{"email", "write to jane.q-public+bank@mail.example.co.uk today",
                      "write to [EMAIL_REDACTED] today"},
        RedactionCase{"international phone", "call +44 20 7946 0958 now",
                      "call [PHONE_REDACTED] now"},
        RedactionCase{"phone after a label, national form", "Tel: 020 7946 0958",
                      "Tel: [PHONE_REDACTED]"},
        RedactionCase{"french phone after its label", "T\u00e9l : 01 23 45 67 89",
                      "T\u00e9l : [PHONE_REDACTED]"},
        RedactionCase{"north american phone with area code", "(217) 555-0143 x",
                      "[PHONE_REDACTED] x"},
        RedactionCase{"uk mobile", "mob 07700 900123", "mob [PHONE_REDACTED]"},
        RedactionCase{"signed amount is no phone", "credit +1234567.89 and +123 456 789.00",
                      "credit +1234567.89 and +123 456 789.00"},
        RedactionCase{"dates and references are no phone",
                      "03/02/2024 2024-03-02 ref 20240302123, 02.03.2024",
                      "03/02/2024 2024-03-02 ref 20240302123, 02.03.2024"},
        RedactionCase{"iban in blocks keeps its last four", "IBAN GB82 WEST 1234 5698 7654 32 paid",
                      "IBAN [IBAN_REDACTED_5432] paid"},
        RedactionCase{"iban in one run", "to DE89370400440532013000.", "to [IBAN_REDACTED_3000]."},
        RedactionCase{"iban in lower case", "iban gb82 west 1234 5698 7654 32",
                      "iban [IBAN_REDACTED_5432]"},
        RedactionCase{"wrong check digits are no iban", "ref GB83 WEST 1234 5698 7654 32",
                      "ref GB83 WEST 1234 5698 7654 32"},
        RedactionCase{"sort code and account number", "12-34-56 12345678 Current",
                      "[SORT_CODE_REDACTED] [ACCOUNT_REDACTED_5678] Current"},
        RedactionCase{"sort code after its label", "Sort code: 20-00-00",
                      "Sort code: [SORT_CODE_REDACTED]"},
        RedactionCase{"canadian sin with a valid check digit", "SIN 046 454 286",
                      "SIN [NATIONAL_ID_REDACTED]"},
        RedactionCase{"nine digits failing the check stay", "ref 046 454 287", "ref 046 454 287"},
        RedactionCase{"national insurance number", "NI number AB 12 34 56 C.",
                      "NI number [NATIONAL_ID_REDACTED]."},
        RedactionCase{"prefix never issued", "code GB 12 34 56 C", "code GB 12 34 56 C"},
        RedactionCase{"date of birth after its label", "Date of birth: 3 March 1975, member",
                      "Date of birth: [BIRTH_DATE_REDACTED], member"},
        RedactionCase{"german date of birth", "Geburtsdatum: 01.02.1980",
                      "Geburtsdatum: [BIRTH_DATE_REDACTED]"},
        RedactionCase{"a date without the label stays", "Statement date 3 March 1975",
                      "Statement date 3 March 1975"}));

// Names and addresses that depend on the rest of the text. A name found after a label is masked
// again elsewhere, in any case, without its initial or with the surname first, but the surname
// alone is not, so "Public Library" stays. A mailing block needs no label: the name directly
// before the address is masked with it, while a title such as "Mrs" or "Frau" is kept. A place in
// a transaction row, as in "WALMART 1234 AUSTIN TX 78701", has to survive even when a real address
// stands in the same text.
INSTANTIATE_TEST_SUITE_P(
    Holders, RedactionTable,
    ::testing::Values(
        RedactionCase{"a name is masked again in any case, without initials, surname first",
                      "Cardholder: Mrs Jane Q. O'Neil-Smith\nDear JANE O'NEIL-SMITH, "
                      "O'Neil-Smith, Jane Q. and jane q o'neil-smith",
                      "Cardholder: Mrs [NAME_REDACTED]\nDear [NAME_REDACTED], [NAME_REDACTED] and "
                      "[NAME_REDACTED]"},
        RedactionCase{"the surname alone and other people stay",
                      "Account holder: Jane Public Payment to Public Library, Jane Doe",
                      "Account holder: [NAME_REDACTED] Payment to Public Library, Jane Doe"},
        RedactionCase{"surname first after a label", "Name: PUBLIC, JANE Q\nJane Public",
                      "Name: [NAME_REDACTED]\n[NAME_REDACTED]"},
        RedactionCase{"the next field ends the name",
                      "Cardholder: Jane Public Account Number: 1234-5678",
                      "Cardholder: [NAME_REDACTED] Account Number: [ACCOUNT_REDACTED_5678]"},
        RedactionCase{
            "us mailing block, and the address again later",
            "Northwind Bank Statement JANE Q. PUBLIC 123 MAIN ST APT 4B SPRINGFIELD, IL "
            "62701 Transaction date 03/02 WALMART 1234 AUSTIN TX 78701 45.00\n"
            "Send mail to 123 Main St Apt 4B, Springfield, IL 62701",
            "Northwind Bank Statement [NAME_REDACTED] [ADDRESS_REDACTED] Transaction date "
            "03/02 WALMART 1234 AUSTIN TX 78701 45.00\nSend mail to [ADDRESS_REDACTED]"},
        RedactionCase{"uk mailing block with a flat",
                      "Current Account Statement Mr John O'Neil-Smith Flat 2, 14 Queen's Road "
                      "Manchester M1 1AE Your transactions 02 Mar TESCO STORES 2044 LEEDS LS1 4AP",
                      "Current Account Statement Mr [NAME_REDACTED] [ADDRESS_REDACTED] Your "
                      "transactions 02 Mar TESCO STORES 2044 LEEDS LS1 4AP"},
        RedactionCase{"irish address with county and eircode",
                      "Statement Siobh\u00e1n N\u00ed Bhriain 5 Main Street Ballincollig Co. Cork "
                      "P31 X2Y5 07 Mar SUPERVALU 34.20",
                      "Statement [NAME_REDACTED] [ADDRESS_REDACTED] 07 Mar SUPERVALU 34.20"},
        RedactionCase{"canadian address",
                      "Statement Tom Tremblay 100 King St W Toronto ON M5H 1A1 x",
                      "Statement [NAME_REDACTED] [ADDRESS_REDACTED] x"},
        RedactionCase{"australian address with a unit",
                      "Statement Ms Kylie Brown Unit 5, 10 George St Sydney NSW 2000 Date",
                      "Statement Ms [NAME_REDACTED] [ADDRESS_REDACTED] Date"},
        RedactionCase{"german address, postcode before the city",
                      "Kontoauszug Frau Anna M\u00fcller Hauptstra\u00dfe 5 10115 Berlin IBAN",
                      "Kontoauszug Frau [NAME_REDACTED] [ADDRESS_REDACTED] IBAN"},
        RedactionCase{"french address",
                      "Relev\u00e9 M. Jean Dupont 12 rue de Rivoli 75001 Paris Solde",
                      "Relev\u00e9 M. [NAME_REDACTED] [ADDRESS_REDACTED] Solde"},
        RedactionCase{"an address in a transaction row stays",
                      "Transaction date 03/02 WALMART SUPERCENTER 1234 AUSTIN TX 78701 45.00",
                      "Transaction date 03/02 WALMART SUPERCENTER 1234 AUSTIN TX 78701 45.00"}));

TEST(Redaction, AlwaysMaskedEntriesGoWhereverTheyAppear) {
  MaskOptions options;
  // The last entry is only white space and must match nothing, or every double space could turn
  // into a token. The options carry no kind for an entry, yet the first has to come out as a name
  // and the second as an address.
  options.alwaysMask = {"Jane Public", "42 Elm Road, Leeds", "  "};
  // Entries match without regard to case, and the address also without its comma. "Janet Publico"
  // contains both words of the first entry but goes on after each of them, so it is not a match.
  EXPECT_EQ(redactPersonalData("to JANE PUBLIC at 42 elm road leeds; Janet Publico", options),
            "to [NAME_REDACTED] at [ADDRESS_REDACTED]; Janet Publico");
}

TEST(Redaction, MaskedTextSplitsIntoTextAndTokensOfEachKind) {
  // Tokens standing side by side have no empty piece between them, so the text gives six pieces:
  // "a ", the name, " b ", the IBAN, the card and " [NAME] c".
  const std::vector<MaskedPiece> pieces =
      splitMaskedText("a [NAME_REDACTED] b [IBAN_REDACTED_1234][CARD_REDACTED_9] [NAME] c");
  // Has to stop the test on a wrong count, because the lines below index up to 5.
  ASSERT_EQ(pieces.size(), 6u);
  EXPECT_EQ(pieces[0].text, "a ");
  // A piece of ordinary text is recognised by having no kind.
  EXPECT_FALSE(pieces[0].kind);
  EXPECT_EQ(pieces[1].kind, MaskKind::Name);
  // The piece keeps the token as written, with its brackets and last digits, and the kind is given
  // beside it.
  EXPECT_EQ(pieces[3].text, "[IBAN_REDACTED_1234]");
  EXPECT_EQ(pieces[3].kind, MaskKind::Iban);
  // A single digit after the underscore is enough here, so a token need not carry four to be
  // recognised.
  EXPECT_EQ(pieces[4].kind, MaskKind::Card);
  // "[NAME]" has brackets but is not one of the tokens, so it stays part of the text around it and
  // does not split it.
  EXPECT_EQ(pieces[5].text, " [NAME] c");
  EXPECT_FALSE(pieces[5].kind);
}

}  // namespace
}  // namespace kesto
