/*
 * Feeds small CSV, QIF, OFX and CAMT.053 texts to their readers and compares the resulting
 * statements or error texts. CSV and QIF take two steps: the text is first split into a table or
 * records and its column mapping or possible date orders are worked out, then a statement is built
 * with the chosen mapping or order. OFX and CAMT.053 go from bytes to a list of statements in one
 * call. Many error texts are compared in full, so rewording a message or counting lines
 * differently breaks these tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error.h"
#include "import/bank/bank_file_format.h"
#include "import/bank/camt_bank_file.h"
#include "import/bank/csv_bank_file.h"
#include "import/bank/ofx_bank_file.h"
#include "import/bank/qif_bank_file.h"

namespace kesto {
namespace {

using ::testing::HasSubstr;

// date, payee, amount: what a reader must get right for every row.
struct Expected {
  std::string date;
  std::string payee;
  double amount;
};

// The size check must come first and must be an ASSERT, because the loop indexes both lists by the
// same i. It ends only this helper; the calling test goes on. The row index is printed with a
// mismatch, and amounts are compared with the few-ULP tolerance of EXPECT_DOUBLE_EQ.
void expectRows(const BankStatement& statement, const std::vector<Expected>& rows) {
  ASSERT_EQ(statement.rows.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(statement.rows[i].date, rows[i].date) << i;
    EXPECT_EQ(statement.rows[i].payee, rows[i].payee) << i;
    EXPECT_DOUBLE_EQ(statement.rows[i].amount, rows[i].amount) << i;
  }
}

// Only Error is turned into text; another exception type would leave the helper and fail the test.
// A read that succeeds gives "(no error)", so a missing refusal shows up as a plain text mismatch.
std::string errorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(BankFileFormat, IsJudgedByContent) {
  struct Case {
    std::string bytes;
    std::optional<BankFileFormat> expected;
  };
  // An XML declaration alone decides nothing: two cases start with one, and what follows makes
  // them OFX or CAMT.053. A byte order mark in front must not hide the content. The last case
  // passes its length of 6, since a plain literal would end at the first zero byte.
  const std::vector<Case> cases = {
      {"OFXHEADER:100\nDATA:OFXSGML\n\n<OFX>", BankFileFormat::Ofx},
      {"<?xml version=\"1.0\"?>\n<?OFX OFXHEADER=\"200\"?><OFX>", BankFileFormat::Ofx},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><Document "
       "xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">",
       BankFileFormat::Camt053},
      {"!Type:Bank\nD01/05/2024\n", BankFileFormat::Qif},
      {"Date,Description,Amount\n2024-01-05,Shop,-1\n", BankFileFormat::Csv},
      {"%PDF-1.7\n", std::nullopt},
      {"", std::nullopt},
      {"  \n\t", std::nullopt},
      {std::string("PK\x03\x04\0\0", 6), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(detectBankFileFormat(c.bytes), c.expected) << c.bytes;
}

TEST(CsvBankFile, ReadsCommonBankLayoutsWithoutQuestions) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Expected> rows;
    std::string currency;
    std::optional<double> opening;
    std::optional<double> closing;
  };
  // Each layout must settle its own doubts. In the second case 13.01.2024 cannot be month first,
  // and 1.500,00 is read as 1500 because the comma is the decimal mark. In the third the paid out
  // column turns negative, and the rows run newest first: the closing balance is the first row's
  // 300, and the opening balance is the last row's 1000 less its own 1000, so 0.
  const std::vector<Case> cases = {
      {"comma, ISO dates, one signed column",
       "Date,Description,Amount\n2024-01-05,\"COFFEE, BAR\",-3.50\n2024-01-06,Salary,2000.00\n",
       {{"2024-01-05", "COFFEE, BAR", -3.5}, {"2024-01-06", "Salary", 2000}},
       "",
       {},
       {}},
      {"semicolon, decimal comma, Windows-1252 accents, days first",
       "Datum;Beschreibung;Betrag\r\n13.01.2024;Caf\xE9 "
       "M\xFCller;-12,50\r\n02.02.2024;Gehalt;1.500,00\r\n",
       {{"2024-01-13",
         "Caf\xC3\xA9 M\xC3\xBC"
         "ller",
         -12.5},
        {"2024-02-02", "Gehalt", 1500}},
       "",
       {},
       {}},
      {"debit and credit columns with a balance, newest first",
       "Date,Description,Paid out,Paid in,Balance\n"
       "15/01/2024,Rent,700.00,,300.00\n"
       "14/01/2024,Wages,,1000.00,1000.00\n",
       {{"2024-01-15", "Rent", -700}, {"2024-01-14", "Wages", 1000}},
       "",
       0.0,
       300.0},
      {"BOM, tabs, a currency column",
       "\xEF\xBB\xBFTransaction Date\tPayee\tAmount\tCurrency\n"
       "2024-03-01\tBakery\t-4.20\tEUR\n2024-03-02\tBook shop\t-10.00\tEUR\n",
       {{"2024-03-01", "Bakery", -4.2}, {"2024-03-02", "Book shop", -10}},
       "EUR",
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto table = readCsvTable(c.bytes);
    const auto guess = guessCsvMapping(table);
    // Certain means that the mapping can be used without asking the user.
    EXPECT_TRUE(guess.certain);
    const auto statement = readCsvStatement(table, guess.mapping);
    EXPECT_EQ(guess.statement, statement);  // read once while judging, kept for the import
    expectRows(statement, c.rows);
    EXPECT_EQ(statement.currency, c.currency);
    EXPECT_EQ(statement.openingBalance, c.opening);
    EXPECT_EQ(statement.closingBalance, c.closing);
  }
}

TEST(CsvBankFile, AsksWhenTheFileCannotTell) {
  // No column names: found by content, but the user confirms.
  const auto headerless = readCsvTable("2024-01-05,Coffee shop,-3.50\n2024-01-06,Grocer,-20.00\n");
  // Columns count from 0 and a header record of -1 means there is none. The guess is still
  // complete enough to read the rows, so being uncertain calls for a confirmation and does not
  // make the mapping unusable.
  const auto guess = guessCsvMapping(headerless);
  EXPECT_FALSE(guess.certain);
  EXPECT_EQ(guess.mapping.headerRecord, -1);
  EXPECT_EQ(guess.mapping.date, 0);
  EXPECT_EQ(guess.mapping.description, 1);
  EXPECT_EQ(guess.mapping.amount, 2);
  expectRows(readCsvStatement(headerless, guess.mapping),
             {{"2024-01-05", "Coffee shop", -3.5}, {"2024-01-06", "Grocer", -20}});

  // Every date reads both ways.
  const auto ambiguous =
      guessCsvMapping(readCsvTable("Date,Description,Amount\n05/01/2024,A,-1\n06/02/2024,B,-2\n"));
  EXPECT_FALSE(ambiguous.certain);
  // Day and month are both 12 or less in 05/01 and 06/02, so neither order can be ruled out and
  // both are returned.
  EXPECT_EQ(ambiguous.dateOrders.size(), 2u);
}

TEST(CsvBankFile, LayoutKeyFollowsTheColumnNames) {
  const auto a = readCsvTable("Date,Description,Amount\n2024-01-05,A,-1\n");
  const auto b = readCsvTable("date , DESCRIPTION,amount\n2024-02-05,B,-2\n2024-02-06,C,-3\n");
  const auto c = readCsvTable("Date,Payee,Amount\n2024-01-05,A,-1\n");
  // The key needs a mapping as well as the table. Case and the spaces around a column name do not
  // change it, nor do the rows below, but another name does: Payee in place of Description gives a
  // new key.
  const auto key = [](const CsvTable& t) { return csvLayoutKey(t, guessCsvMapping(t).mapping); };
  EXPECT_EQ(key(a), key(b));
  EXPECT_NE(key(a), key(c));
}

TEST(CsvBankFile, BadFilesNameTheLineAndShowTheRow) {
  const auto table =
      readCsvTable("Date;Description;Amount\n2024-01-05;Shop;-1,00\n2024-01-06;Cinema;12,3x\n");
  auto mapping = guessCsvMapping(table).mapping;
  EXPECT_EQ(errorOf([&] { readCsvStatement(table, mapping); }),
            "Line 3 of the CSV file: the amount \"12,3x\" is not a number (row: "
            "2024-01-06;Cinema;12,3x)");
  mapping.dateOrder = DateOrder::DayMonthYear;
  const auto dates = readCsvTable("Date,Description,Amount\n31/02/2024,Shop,-1\n");
  auto dateMapping = guessCsvMapping(dates).mapping;
  // With the order set to day first, 31 February is refused as an impossible date and is not
  // rolled over into March.
  dateMapping.dateOrder = DateOrder::DayMonthYear;
  EXPECT_THAT(errorOf([&] { readCsvStatement(dates, dateMapping); }),
              HasSubstr("Line 2 of the CSV file: \"31/02/2024\" is not a date"));
  EXPECT_EQ(errorOf([] { readCsvTable(""); }), "The file is empty.");
  EXPECT_THAT(errorOf([] { readCsvTable("just one line of prose\nand another\n"); }),
              HasSubstr("not a table"));
  // A default mapping names no date column, and reading with it is an error about the dates rather
  // than an empty statement.
  CsvMapping none;
  EXPECT_THAT(errorOf([&] { readCsvStatement(table, none); }), HasSubstr("dates"));
}

TEST(QifBankFile, ReadsBankAndCardSections) {
  // The apostrophe form 1/15'24 stands for the year 2024. 15 and 31 cannot be months, which leaves
  // month first as the one possible order, and the comma in 1,500.00 is a thousands separator.
  const auto bank = readQifFile(
      "!Type:Bank\nD1/15'24\nT-12.50\nPGrocer\nMweekly shop\n^\nD1/31'24\nT1,500.00\nPSalary\n^\n");
  ASSERT_EQ(bank.dateOrders, std::vector<DateOrder>{DateOrder::MonthDayYear});
  const auto statement = qifStatement(bank, bank.dateOrders[0]);
  EXPECT_EQ(statement.accountKind, BankAccountKind::Bank);
  expectRows(statement, {{"2024-01-15", "Grocer", -12.5}, {"2024-01-31", "Salary", 1500}});
  EXPECT_EQ(statement.rows[0].memo, "weekly shop");
  // The text states no period, so its start comes from the dates of the rows.
  EXPECT_EQ(statement.periodStart, "2024-01-15");

  // This record has Windows line ends and gives the amount twice, as U and as T. It must still
  // become a card statement, which follows from the !Type line.
  const auto card =
      readQifFile("!Type:CCard\r\nD2024-02-03\r\nU-9.99\r\nT-9.99\r\nPStreaming\r\n^\r\n");
  EXPECT_EQ(qifStatement(card, card.dateOrders[0]).accountKind, BankAccountKind::Card);
}

TEST(QifBankFile, AmbiguousDatesComeWithExamples) {
  // No number here is above 12, so both orders stay open. The examples keep the file's own
  // spelling, because the user has to judge them as printed, and the same parsed file can then be
  // turned into a statement with either order.
  const auto file = readQifFile("!Type:Bank\nD03/04/2024\nT-1\nPA\n^\nD05/06/2024\nT-2\nPB\n^\n");
  ASSERT_EQ(file.dateOrders.size(), 2u);
  EXPECT_EQ(qifDateExamples(file), (std::vector<std::string>{"03/04/2024", "05/06/2024"}));
  EXPECT_EQ(qifStatement(file, DateOrder::DayMonthYear).rows[0].date, "2024-04-03");
  EXPECT_EQ(qifStatement(file, DateOrder::MonthDayYear).rows[0].date, "2024-03-04");
}

TEST(QifBankFile, BadFilesNameTheLine) {
  EXPECT_EQ(errorOf([] { readQifFile("!Type:Bank\nD01/05/2024\nT-1\n^\nT-5\nPNo date\n^\n"); }),
            "Line 5 of the QIF file: the record has no date (D line).");
  EXPECT_EQ(errorOf([] { readQifFile("!Type:Bank\nD01/05/2024\nT-1\n"); }),
            "Line 2 of the QIF file: the last record is cut off (no ^ line ends it).");
  EXPECT_THAT(errorOf([] { readQifFile("!Type:Invst\nD01/05/2024\nT-1\n^\n"); }),
              HasSubstr("no bank, cash or credit card account"));
  const auto file = readQifFile("!Type:Bank\nD2024-01-05\nTabc\n^\n");
  EXPECT_EQ(errorOf([&] { qifStatement(file, DateOrder::YearMonthDay); }),
            "Line 2 of the QIF file: the amount \"abc\" is not a number.");
}

const char* const kOfxHeader =
    "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
    "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n";

// In the SGML form a value element may have no closing tag, so its value ends at the next tag or
// line end. The sample also has a bare ampersand in a name, spaces in the account number, a
// decimal comma in 50,00, dates with and without a time, and an empty memo. CHARSET and the other
// header lines come before the markup.
TEST(OfxBankFile, ReadsVersionOneSgmlCardStatements) {
  const std::string ofx = std::string(kOfxHeader) +
                          "<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS>"
                          "<DTSERVER>20240131<LANGUAGE>ENG<FI><ORG>Sample Card Co</FI></SONRS>"
                          "</SIGNONMSGSRSV1>\n<CREDITCARDMSGSRSV1><CCSTMTTRNRS><TRNUID>1"
                          "<STATUS><CODE>0<SEVERITY>INFO</STATUS><CCSTMTRS><CURDEF>GBP\n"
                          "<CCACCTFROM><ACCTID>4111 1111 1111 4321</CCACCTFROM>\n"
                          "<BANKTRANLIST><DTSTART>20240101<DTEND>20240131120000.000[0:GMT]\n"
                          "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240105120000<TRNAMT>-12.00"
                          "<FITID>F1<NAME>AT&T MOBILE<MEMO>\n</STMTTRN>\n"
                          "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240110<TRNAMT>50,00<FITID>F2"
                          "<NAME>PAYMENT THANK YOU</STMTTRN>\n"
                          "</BANKTRANLIST><LEDGERBAL><BALAMT>-62.00<DTASOF>20240131</LEDGERBAL>"
                          "</CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1></OFX>\n";
  const auto statements = readOfxStatements(ofx);
  ASSERT_EQ(statements.size(), 1u);
  const auto& s = statements[0];
  EXPECT_EQ(s.accountKind, BankAccountKind::Card);
  EXPECT_EQ(s.institution, "Sample Card Co");
  EXPECT_EQ(s.accountLastFour, "4321");
  EXPECT_EQ(s.currency, "GBP");
  EXPECT_EQ(s.periodStart, "2024-01-01");
  EXPECT_EQ(s.periodEnd, "2024-01-31");
  EXPECT_EQ(s.closingBalance, -62.0);
  expectRows(s, {{"2024-01-05", "AT&T MOBILE", -12}, {"2024-01-10", "PAYMENT THANK YOU", 50}});
  EXPECT_EQ(s.rows[0].reference, "F1");
  // The memo element is followed directly by a line break, which must give an empty text and not a
  // newline or the next tag.
  EXPECT_EQ(s.rows[0].memo, "");
}

// The XML form closes its elements and escapes the ampersand. The payee name sits one level
// deeper, inside <PAYEE>, and must still be found.
TEST(OfxBankFile, ReadsVersionTwoXmlWithConvertedRows) {
  const std::string ofx =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\"?>\n"
      "<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>1</TRNUID><STMTRS><CURDEF>EUR</CURDEF>"
      "<BANKACCTFROM><BANKID>1</BANKID><ACCTID>DE89370400440532013000</ACCTID>"
      "<ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM><BANKTRANLIST>"
      "<DTSTART>20240301</DTSTART><DTEND>20240331</DTEND>"
      "<STMTTRN><TRNTYPE>POS</TRNTYPE><DTPOSTED>20240302</DTPOSTED><TRNAMT>-92.00</TRNAMT>"
      "<FITID>A1</FITID><PAYEE><NAME>Hotel &amp; Spa</NAME></PAYEE>"
      "<ORIGCURRENCY><CURRATE>0.92</CURRATE><CURSYM>USD</CURSYM></ORIGCURRENCY></STMTTRN>"
      "</BANKTRANLIST><LEDGERBAL><BALAMT>908.00</BALAMT><DTASOF>20240331</DTASOF></LEDGERBAL>"
      "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
  const auto statements = readOfxStatements(ofx);
  ASSERT_EQ(statements.size(), 1u);
  const auto& s = statements[0];
  EXPECT_EQ(s.accountKind, BankAccountKind::Bank);
  EXPECT_EQ(s.accountLastFour, "3000");
  expectRows(s, {{"2024-03-02", "Hotel & Spa", -92}});
  EXPECT_EQ(s.rows[0].originalCurrency, "USD");
  // The file gives only a rate and a currency, so the original amount is worked out: -92.00 / 0.92
  // = -100.00 USD, with the sign of the booked amount.
  EXPECT_EQ(s.rows[0].originalAmount, -100.0);
}

TEST(OfxBankFile, BadFilesNameTheLineAndElement) {
  const std::string start = std::string(kOfxHeader) +
                            "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD\n<BANKTRANLIST>\n"
                            "<STMTTRN><DTPOSTED>20240105<TRNAMT>-1.00<FITID>1</STMTTRN>\n";
  struct Case {
    std::string bytes;
    std::string error;
  };
  // The first two cases differ in where the text stops: inside a value, the open transaction is
  // reported; inside a tag, the tag itself. In the fourth, <OFX> is left open too, but the surplus
  // closing tag comes first and is what gets named. The fifth is well formed and fails only
  // because sign-on data is not a statement.
  const std::vector<Case> cases = {
      // Cut off in the middle of a transaction (line 14 opens it).
      {start + "<STMTTRN><DTPOSTED>20240106<TRNAMT>-2.0",
       "Line 14 of the OFX file: the file is cut off: <STMTTRN> is never closed."},
      {start + "<STMTTRN><DTPOSTED>20240106<TRNA",
       "Line 14 of the OFX file: a tag is cut off at the end of the file."},
      {start + "<STMTTRN><DTPOSTED>20240106<TRNAMT>lots</STMTTRN></BANKTRANLIST></STMTRS>"
               "</STMTTRNRS></BANKMSGSRSV1></OFX>",
       "Line 14 of the OFX file: <TRNAMT> \"lots\" is not a number."},
      {start + "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></BANKMSGSRSV1>",
       "Line 14 of the OFX file: </BANKMSGSRSV1> closes an element that is not open."},
      {std::string(kOfxHeader) + "<OFX><SIGNONMSGSRSV1></SIGNONMSGSRSV1></OFX>",
       "This OFX file holds no bank or card statement."},
      {"", "The file is empty."},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf([&] { readOfxStatements(c.bytes); }), c.error);
}

// Wraps statements in a CAMT.053 document. The prefix is passed with its colon, which is cut off
// for the declaration: "ns2:" gives xmlns:ns2="..." and <ns2:Document>, while an empty prefix
// gives a default namespace. The statements must already carry the same prefix.
std::string camt(const std::string& statements, const std::string& prefix = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + prefix + "Document xmlns" +
         (prefix.empty() ? "" : ":" + prefix.substr(0, prefix.size() - 1)) +
         "=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.08\"><" + prefix + "BkToCstmrStmt>" +
         statements + "</" + prefix + "BkToCstmrStmt></" + prefix + "Document>";
}

TEST(CamtBankFile, ReadsStatementsInTwoCurrencies) {
  // Amounts have no sign in this format; CdtDbtInd supplies it, so 42.50 with DBIT becomes -42.5.
  // For money going out the payee is the creditor. No period is given apart from the balances,
  // whose dates, 1 and 30 April, become its start and end.
  const std::string eur =
      "<Stmt><Acct><Id><IBAN>DE89370400440532013000</IBAN></Id><Ccy>EUR</Ccy>"
      "<Svcr><FinInstnId><Nm>Musterbank</Nm></FinInstnId></Svcr></Acct>"
      "<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">100.00</Amt>"
      "<CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-04-01</Dt></Dt></Bal>"
      "<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">57.50</Amt>"
      "<CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-04-30</Dt></Dt></Bal>"
      "<Ntry><Amt Ccy=\"EUR\">42.50</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts><Cd>BOOK</Cd></Sts>"
      "<BookgDt><Dt>2024-04-03</Dt></BookgDt><AcctSvcrRef>REF-1</AcctSvcrRef>"
      "<NtryDtls><TxDtls><AmtDtls><InstdAmt><Amt Ccy=\"USD\">46.00</Amt></InstdAmt></AmtDtls>"
      "<RltdPties><Cdtr><Pty><Nm>Book Store</Nm></Pty></Cdtr></RltdPties>"
      "<RmtInf><Ustrd>Invoice 77</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>"
      "<Ntry><Amt Ccy=\"EUR\">9.99</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts><Cd>PDNG</Cd></Sts>"
      "<BookgDt><Dt>2024-04-29</Dt></BookgDt></Ntry></Stmt>";
  // The same facts in other shapes: an account number that is no IBAN, a status as plain text, a
  // booking date with a time, and a party name without the <Pty> level. Money coming in takes the
  // debtor as payee, and the end-to-end id serves as reference when the bank gives none of its
  // own.
  const std::string usd =
      "<Stmt><Acct><Id><Othr><Id>0099887766</Id></Othr></Id><Ccy>USD</Ccy></Acct>"
      "<Ntry><Amt Ccy=\"USD\">1000.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts>"
      "<BookgDt><DtTm>2024-04-15T09:30:00</DtTm></BookgDt>"
      "<NtryDtls><TxDtls><Refs><EndToEndId>E2E-9</EndToEndId></Refs><RltdPties><Dbtr><Nm>Employer "
      "Inc</Nm></Dbtr></RltdPties></TxDtls></NtryDtls></Ntry></Stmt>";
  for (const std::string prefix : {"", "ns2:"}) {
    SCOPED_TRACE(prefix);
    std::string stmts = eur + usd;
    if (!prefix.empty()) {
      // The same file with every element prefixed.
      std::string prefixed;
      // Copies the text and puts the prefix after each "<" or "</": <Amt> becomes <ns2:Amt> and
      // </Amt> becomes </ns2:Amt>. For a closing tag the first test adds nothing, and the prefix
      // follows once the slash has been copied. Attributes stay without a prefix.
      for (std::size_t i = 0; i < stmts.size(); ++i) {
        prefixed.push_back(stmts[i]);
        if (stmts[i] == '<') prefixed += stmts[i + 1] == '/' ? "" : prefix;
        if (stmts[i] == '/' && i > 0 && stmts[i - 1] == '<') prefixed += prefix;
      }
      stmts = prefixed;
    }
    const auto statements = readCamt053Statements(camt(stmts, prefix));
    ASSERT_EQ(statements.size(), 2u);
    const auto& e = statements[0];
    EXPECT_EQ(e.currency, "EUR");
    EXPECT_EQ(e.accountLastFour, "3000");
    EXPECT_EQ(e.institution, "Musterbank");
    EXPECT_EQ(e.openingBalance, 100.0);
    EXPECT_EQ(e.closingBalance, 57.5);
    EXPECT_EQ(e.periodStart, "2024-04-01");
    EXPECT_EQ(e.periodEnd, "2024-04-30");
    expectRows(e, {{"2024-04-03", "Book Store", -42.5}});  // the pending entry is left out
    EXPECT_EQ(e.rows[0].memo, "Invoice 77");
    EXPECT_EQ(e.rows[0].reference, "REF-1");
    EXPECT_EQ(e.rows[0].originalCurrency, "USD");
    // The instructed amount is printed as 46.00 and takes the sign of its entry.
    EXPECT_EQ(e.rows[0].originalAmount, -46.0);
    const auto& u = statements[1];
    EXPECT_EQ(u.currency, "USD");
    EXPECT_EQ(u.accountLastFour, "7766");
    expectRows(u, {{"2024-04-15", "Employer Inc", 1000}});
    EXPECT_EQ(u.rows[0].reference, "E2E-9");
  }
}

TEST(CamtBankFile, BadFilesNameTheElement) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  // Errors found in a well-formed document name the element by its path, while broken XML is
  // reported by line. The amount 1,5 is refused because a decimal comma, accepted by the OFX
  // reader, is not valid here. The two entries have no <Sts> and are still read far enough to
  // fail, so a missing status does not count as pending.
  const std::vector<Case> cases = {
      {"<?xml version=\"1.0\"?>\n<Invoice><Total>1</Total></Invoice>",
       "This XML file is not a CAMT.053 bank statement: its root is <Invoice> without "
       "<BkToCstmrStmt>."},
      {"<?xml version=\"1.0\"?>\n<Document>\n<BkToCstmrStmt>\n<Stmt>",
       "Line 4 of the XML file: Start-end tags mismatch."},
      {camt("<Stmt><Acct><Ccy>EUR</Ccy></Acct><Ntry><Amt Ccy=\"EUR\">1,5</Amt>"
            "<CdtDbtInd>DBIT</CdtDbtInd><BookgDt><Dt>2024-01-01</Dt></BookgDt></Ntry></Stmt>"),
       "CAMT.053 element Document/BkToCstmrStmt/Stmt/Ntry/Amt: \"1,5\" is not an amount."},
      {camt("<Stmt><Acct><Ccy>EUR</Ccy></Acct><Ntry><Amt Ccy=\"EUR\">1.50</Amt>"
            "<CdtDbtInd>DBIT</CdtDbtInd></Ntry></Stmt>"),
       "CAMT.053 element Document/BkToCstmrStmt/Stmt/Ntry: has no booking or value date."},
      {camt(""), "The CAMT.053 file holds no <Stmt>."},
      {"", "The file is empty."},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf([&] { readCamt053Statements(c.bytes); }), c.error);
}

}  // namespace
}  // namespace kesto
