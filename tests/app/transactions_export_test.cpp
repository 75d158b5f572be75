/*
 * Checks the CSV text of an export exactly, down to quoting, number format and line breaks.
 * Transactions are built in memory and passed with the row order, the categories, the statements
 * and the account names the user chose. The first test covers format and fallbacks, the second the
 * texts that a spreadsheet would run as formulas.
 */
#include "app/transactions_export.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

// Without a merchant the name is made from the id, read from `t.id` because the parameter has
// already been moved from.
Transaction row(std::string id, std::string date, double amount, std::string category,
                std::string merchant = "", std::optional<std::string> statement = std::nullopt) {
  Transaction t;
  t.id = std::move(id);
  t.date = std::move(date);
  t.amount = amount;
  t.category = std::move(category);
  t.merchant = merchant.empty() ? "Shop " + t.id : std::move(merchant);
  t.statementId = std::move(statement);
  return t;
}

TEST(CsvTest, FieldsAmountsAndLineBreaksAreExact) {
  std::vector<Category> categories = defaultCategories();
  Statement s;
  s.id = "s1";
  s.institution = "Chase";
  s.accountLastFour = "1234";
  Transaction a = row("a", "2026-03-14", -12.5, "groceries", "Joe's \"Best\", Inc", "s1");
  a.description = "line1\nline2";
  a.tags = {"food", "weekly"};
  a.notes = "ok";
  // This category is not in the list, so its id is written in place of a name.
  Transaction b = row("b", "2026-03-10", 1200, "gone-id", "Payroll");
  b.notes = "cr\rhere";
  // The sum is not exactly 0.3 as a double, so the file must carry all the digits needed to read
  // the same value back.
  Transaction c = row("c", "2026-03-09", 0.1 + 0.2, "dining", "Caf\u00e9");
  const std::string csv = transactionsCsv(TransactionTable({a, b, c}), {0, 1, 2}, categories, {s},
                                          {{"Chase \u2022\u2022\u20221234", "My Visa"}});
  // A comma, quote, line feed or carriage return puts a field in quotes, and inner quotes are
  // doubled. An accented letter alone does not.
  EXPECT_EQ(csv,
            "Date,Merchant,Description,Category,Amount,Account,Tags,Notes\r\n"
            "2026-03-14,\"Joe's \"\"Best\"\", Inc\",\"line1\nline2\",Groceries,-12.5,My Visa,"
            "food; weekly,ok\r\n"
            "2026-03-10,Payroll,,gone-id,1200,,,\"cr\rhere\"\r\n"
            "2026-03-09,Caf\u00e9,,Dining,0.30000000000000004,,,");
  // Without rows only the header is written, with no line break after it.
  EXPECT_EQ(transactionsCsv(TransactionTable(), {}, categories, {}, {}),
            std::string(transactionsCsvHeader));
  // Negative zero loses its sign, and small numbers are written out without an exponent.
  EXPECT_EQ(shortestDecimal(-0.0), "0");
  EXPECT_EQ(shortestDecimal(1e-7), "0.0000001");
}

// A text a spreadsheet would take as a formula gets a leading "'" in every text field; the
// amount stays a plain (negative) number.
TEST(CsvTest, TextsThatStartLikeFormulasAreNeverLiveFormulas) {
  // Only the first character counts: "a=b" and " =1" stay as they are, and a leading "'" is not
  // doubled.
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"=HYPERLINK(\"http://x.test\",\"y\")", "'=HYPERLINK(\"http://x.test\",\"y\")"},
      {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
      {"\t=1+1", "'\t=1+1"},
      {"\r=1+1", "'\r=1+1"},
      {"a=b", "a=b"},
      {" =1", " =1"},
      {"'kept", "'kept"},
  };
  Statement s;
  s.id = "s1";
  s.institution = "Chase";
  s.accountLastFour = "1234";
  for (const auto& c : cases) {
    // The category list is empty, so the text also passes through as a category id. With the
    // renamed account it reaches all six text fields.
    Transaction t = row("t", "2026-03-14", -5, c.text, c.text, "s1");
    t.description = c.text;
    t.notes = c.text;
    t.tags = {c.text};
    const std::string csv = transactionsCsv(TransactionTable({t}), {0}, {}, {s},
                                            {{"Chase \u2022\u2022\u20221234", c.text}});
    // The table gives only the added "'"; the usual quoting is applied here before comparing.
    const std::string f = csvField(c.written);
    EXPECT_EQ(csv.substr(csv.find("\r\n") + 2),
              "2026-03-14," + f + ',' + f + ',' + f + ",-5," + f + ',' + f + ',' + f)
        << c.text;
  }
}

}  // namespace
}  // namespace kesto
