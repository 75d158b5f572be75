// Bank export files through the same queue and review as a PDF, without the model: the
// questions a CSV or QIF file asks, the layout remembered for the next file, several accounts
// in one file, exact duplicate keys and the re-import from the kept copy.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/app/import_flow_fixture.h"

namespace kesto {
namespace {

// Two accounts in one CAMT.053 file, each with its booked balances and references.
std::string twoAccountCamt() {
  const auto statement = [](const std::string& iban, const std::string& ref, double opening,
                            double amount, const std::string& payee) {
    const std::string closing = std::to_string(opening - amount).substr(0, 6);
    return "<Stmt><Acct><Id><IBAN>" + iban +
           "</IBAN></Id><Ccy>USD</Ccy><Svcr><FinInstnId><Nm>Harbor Bank</Nm></FinInstnId></Svcr>"
           "</Acct><Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"USD\">" +
           std::to_string(opening).substr(0, 6) +
           "</Amt><CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-04-01</Dt></Dt></Bal>"
           "<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"USD\">" +
           closing +
           "</Amt><CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-04-30</Dt></Dt></Bal>"
           "<Ntry><Amt Ccy=\"USD\">" +
           std::to_string(amount).substr(0, 5) +
           "</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts><Cd>BOOK</Cd></Sts>"
           "<BookgDt><Dt>2024-04-03</Dt></BookgDt><AcctSvcrRef>" +
           ref + "</AcctSvcrRef><NtryDtls><TxDtls><RltdPties><Cdtr><Nm>" + payee +
           "</Nm></Cdtr></RltdPties></TxDtls></NtryDtls></Ntry></Stmt>";
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document "
         "xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt>" +
         statement("US00HARB00000000001111", "R-1", 500.00, 42.50, "Book Store") +
         statement("US00HARB00000000002222", "R-2", 900.00, 10.00, "Tea House") +
         "</BkToCstmrStmt></Document>";
}

// Column names Kesto does not know, and dates whose day and month both stay under 13.
constexpr const char* kOddCsv =
    "When;What;Money\n"
    "03/04/2024;CORNER GROCER;-42,17\n"
    "05/04/2024;CITY CAFE;-4,50\n";

class BankFileFlow : public fixtures::ImportFlowTest {
 protected:
  int64_t process(const std::vector<std::string>& paths) {
    ok("import/addStatementFiles", Json{{"paths", paths}});
    return ok("import/processQueue")["done"];
  }
  void saveAll() {
    ok("review/toggleAllSelected");
    ok("review/saveImport");
    EXPECT_EQ(area("review")["saveStatus"], "success");
  }
  std::vector<std::string> merchants() {
    std::vector<std::string> names;
    const Json review = area("review");
    for (const Json& row : review["transactions"]) names.push_back(row["merchant"]);
    return names;
  }
  Json answer(const Json& entry, Json args) {
    args["id"] = entry["id"];
    return ok("import/answerBankFile", std::move(args));
  }
};

TEST_F(BankFileFlow, AFileOfTwoAccountsGivesTwoReviewsWithoutTheModel) {
  const std::string path = writeInbox("april.xml", twoAccountCamt());
  EXPECT_EQ(process({path}), 2);
  const Json first = fileEntry("april.xml");
  const Json second = fileEntry("april.xml (\u2022\u20222222 USD)");
  ASSERT_FALSE(second.is_null()) << area("import")["files"].dump();
  EXPECT_EQ(area("import")["activeReviewFileId"], first["id"]);
  EXPECT_EQ(area("import")["pendingReviewFileIds"], Json::array({second["id"]}));

  Json statement = area("review")["statements"][0];
  EXPECT_EQ(statement["sourceFormat"], "CAMT.053");
  EXPECT_EQ(statement["accountLastFour"], "1111");
  EXPECT_EQ(statement["currencyNeedsConfirmation"], false);
  EXPECT_EQ(merchants(), std::vector<std::string>{"Book Store"});
  EXPECT_EQ(area("review")["balanceChecks"][0]["status"], "balanced");
  saveAll();
  passCleanupDelay();
  EXPECT_EQ(area("import")["activeReviewFileId"], second["id"]);
  EXPECT_EQ(merchants(), std::vector<std::string>{"Tea House"});
  saveAll();
  passCleanupDelay();
  EXPECT_EQ(model.requestCount(), 0) << "a bank file never reaches the model";
  EXPECT_EQ(
      sql("SELECT account_last_four, transaction_count, balance_check FROM statements "
          "ORDER BY account_last_four"),
      Json::array(
          {{{"account_last_four", "1111"}, {"transaction_count", 1}, {"balance_check", "balanced"}},
           {{"account_last_four", "2222"},
            {"transaction_count", 1},
            {"balance_check", "balanced"}}}));

  // The same rows under other names are found by the bank's references.
  std::string renamed = twoAccountCamt();
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"Book Store", "BOOK STORE LTD"}, {"Tea House", "TEA HOUSE 2"}}) {
    renamed.replace(renamed.find(from), from.size(), to);
  }
  EXPECT_EQ(process({writeInbox("april-again.xml", renamed)}), 2);
  const Json again = area("review");
  for (const Json& row : again["transactions"]) {
    EXPECT_EQ(row["duplicate"]["resolution"], "skip") << row.dump();
  }
  ok("review/cancelImport");

  // Read again from the kept copy, without a question and without the model.
  const std::string statementId =
      sql("SELECT id FROM statements WHERE account_last_four = '2222'")[0]["id"];
  EXPECT_EQ(ok("import/reimportStatement", Json{{"statementId", statementId}}),
            (Json{{"found", true}, {"started", true}}));
  const Json reread = area("import")["files"].back();
  EXPECT_EQ(reread["processingState"], "done") << reread.dump();
  ok("import/openReview", Json{{"fileIds", {reread["id"]}}});
  EXPECT_EQ(merchants(), std::vector<std::string>{"Tea House"});
  EXPECT_EQ(area("review")["transactions"][0]["duplicate"], nullptr);
  EXPECT_EQ(model.requestCount(), 0);
}

TEST_F(BankFileFlow, ACsvAsksForItsColumnsOnceAndTheNextFileOfItsLayoutAsksNothing) {
  EXPECT_EQ(process({writeInbox("april.csv", kOddCsv)}), 0);
  Json entry = fileEntry("april.csv");
  EXPECT_EQ(entry["processingState"], "question");
  EXPECT_EQ(entry["stateLabel"], "Needs your answer");
  const Json question = entry["bankQuestion"];
  EXPECT_EQ(question["kind"], "columns");
  EXPECT_EQ(question["fileType"], "CSV");
  EXPECT_EQ(question["columnCount"], 3);
  EXPECT_EQ(question["records"][1], Json::array({"03/04/2024", "CORNER GROCER", "-42,17"}));
  EXPECT_EQ(question["dateOrders"], Json::array({"DD/MM/YYYY", "MM/DD/YYYY"}));

  Json mapping = {{"headerRecord", 0}, {"date", 0},
                  {"description", 1},  {"memo", -1},
                  {"amount", 2},       {"debit", -1},
                  {"credit", -1},      {"balance", -1},
                  {"currency", -1},    {"dateOrder", "DD/MM/YYYY"},
                  {"decimal", "point"}};
  // Each wrong answer keeps the question and says what is wrong.
  struct Wrong {
    std::string field;
    Json value;
    std::string message;
  };
  for (const Wrong& wrong : std::vector<Wrong>{
           {"amount", 7, "The file has no column 8 for the amounts."},
           {"dateOrder", "DD.MM", "\"DD.MM\" is not a date format Kesto knows."},
           {"decimal", "point", "Line 2 of the CSV file: the amount \"-42,17\" is not a number"},
       }) {
    Json bad = mapping;
    bad[wrong.field] = wrong.value;
    EXPECT_EQ(answer(entry, {{"mapping", bad}})["outcome"], "needsAnswer") << wrong.field;
    entry = fileEntry("april.csv");
    EXPECT_EQ(entry["processingState"], "question");
    EXPECT_NE(entry["errorMessage"].get<std::string>().find(wrong.message), std::string::npos)
        << entry["errorMessage"];
  }

  mapping["decimal"] = "comma";
  EXPECT_EQ(answer(entry, {{"mapping", mapping}})["outcome"], "completed");
  EXPECT_EQ(area("import")["activeReviewFileId"], entry["id"]);
  EXPECT_EQ(area("review")["statements"][0]["sourceFormat"], "CSV");
  const Json rows = area("review")["transactions"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["date"], "2024-04-03");
  EXPECT_EQ(rows[0]["amount"], -42.17);
  ok("review/switchToNewAccount");
  ok("review/updateNewAccountField", Json{{"field", "institution"}, {"value", "Harbor Bank"}});
  ok("review/updateNewAccountField", Json{{"field", "accountLastFour"}, {"value", "7788"}});
  saveAll();
  passCleanupDelay();

  // May's file of the same bank: no question, the same account.
  const std::string may = std::string("When;What;Money\n") +
                          "02/05/2024;BOOK STORE;-12,00\n07/05/2024;CORNER GROCER;-8,25\n";
  EXPECT_EQ(process({writeInbox("may.csv", may)}), 1);
  EXPECT_EQ(fileEntry("may.csv")["processingState"], "done");
  const Json statement = area("review")["statements"][0];
  EXPECT_EQ(statement["institution"], "Harbor Bank");
  EXPECT_EQ(statement["accountLastFour"], "7788");
  EXPECT_EQ(area("review")["transactions"][0]["date"], "2024-05-02");
  saveAll();
  passCleanupDelay();
  EXPECT_EQ(sql("SELECT institution, account_last_four, period_start, transaction_count FROM "
                "statements ORDER BY period_start"),
            Json::array({{{"institution", "Harbor Bank"},
                          {"account_last_four", "7788"},
                          {"period_start", "2024-04-03"},
                          {"transaction_count", 2}},
                         {{"institution", "Harbor Bank"},
                          {"account_last_four", "7788"},
                          {"period_start", "2024-05-02"},
                          {"transaction_count", 2}}}));
  EXPECT_EQ(area("import")["accountStatementGroups"][0]["periods"].size(), 2u);
  EXPECT_EQ(model.requestCount(), 0);
}

TEST_F(BankFileFlow, AQifFileAsksTheOrderOfItsDates) {
  const std::string qif =
      "!Type:Bank\nD03/04/2024\nT-20.00\nPGROCER\n^\nD05/04/2024\nT-3.50\nPCAFE\n^\n";
  EXPECT_EQ(process({writeInbox("april.qif", qif)}), 0);
  const Json entry = fileEntry("april.qif");
  const Json question = entry["bankQuestion"];
  EXPECT_EQ(question["kind"], "dateOrder");
  EXPECT_EQ(question["dateOrders"], Json::array({"DD/MM/YYYY", "MM/DD/YYYY"}));
  EXPECT_FALSE(question["dateExamples"].empty());
  EXPECT_EQ(answer(entry, {{"dateOrder", "MM/DD/YYYY"}})["outcome"], "completed");
  EXPECT_EQ(area("review")["transactions"][0]["date"], "2024-03-04");
  EXPECT_EQ(area("review")["statements"][0]["sourceFormat"], "QIF");
}

TEST_F(BankFileFlow, BadFilesSayWhatIsWrongAndStoreNothing) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"cut.ofx",
       "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD\n"
       "<BANKTRANLIST>\n<STMTTRN><DTPOSTED>20240105<TRNAMT>-1.0",
       "The OFX file is cut off: it ends before </OFX>, with no whole statement in it."},
      {"cut-later.qfx",
       "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD\n"
       "<BANKTRANLIST>\n<STMTTRN><DTPOSTED>20240105<TRNAMT>-1.00<FITID>1</STMTTRN>\n"
       "<STMTTRN><DTPOSTED>20240106<TRNAMT>-2.0",
       "Line 7 of the OFX file: the file is cut off: <STMTTRN> is never closed."},
      {"bad-row.csv", "Date,Description,Amount\n2024-04-03,GROCER,-4.00\n2024-04-04,CAFE,lots\n",
       "Line 3 of the CSV file"},
      {"other.xml", "<?xml version=\"1.0\"?><invoice><total>3</total></invoice>", "CAMT.053"},
      {"empty.csv", "", "The file is empty."},
      {"noise.txt", std::string("\x01\x02\x03\xff\xfe binary", 12),
       "This file is not a table Kesto can read"},
  };
  std::vector<std::string> paths;
  for (const Case& c : cases) paths.push_back(writeInbox(c.name, c.bytes));
  EXPECT_EQ(process(paths), 0);
  for (const Case& c : cases) {
    const Json entry = fileEntry(c.name);
    EXPECT_EQ(entry["processingState"], "error") << c.name;
    EXPECT_NE(entry["errorMessage"].get<std::string>().find(c.message), std::string::npos)
        << c.name << ": " << entry["errorMessage"];
  }
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM statements"), 0);
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM transactions"), 0);
}

TEST_F(BankFileFlow, TheModelSuggestsCategoriesFromMerchantNamesOnlyWhenAllowed) {
  const std::string csv =
      "Date,Description,Amount\n2024-04-03,CORNER GROCER,-42.17\n2024-04-04,MOON BASE,-7.25\n";
  model.reply("CORNER GROCER", Json{{"categories",
                                     {{{"merchant", "CORNER GROCER"}, {"category", "groceries"}},
                                      {{"merchant", "MOON BASE"}, {"category", "Space Travel"}}}}}
                                   .dump());
  const auto categories = [this] {
    std::map<std::string, std::string> byMerchant;
    const Json review = area("review");
    for (const Json& row : review["transactions"]) byMerchant[row["merchant"]] = row["categoryId"];
    return byMerchant;
  };

  // Not allowed: nothing is sent, the rows stay uncategorized.
  EXPECT_EQ(ok("privacy/loadBankCategorySuggestions"), (Json{{"enabled", false}}));
  EXPECT_EQ(process({writeInbox("off.csv", csv)}), 1);
  EXPECT_EQ(categories()["CORNER GROCER"], "uncategorized");
  EXPECT_EQ(model.requestCount(), 0);
  ok("review/cancelImport");

  EXPECT_EQ(ok("privacy/saveBankCategorySuggestions", Json{{"enabled", true}}),
            (Json{{"enabled", true}}));
  EXPECT_EQ(process({writeInbox("on.csv", csv)}), 1);
  ASSERT_EQ(model.requestCount(), 1);
  const std::string sent = model.bodies().front();
  EXPECT_NE(sent.find("MOON BASE"), std::string::npos);
  for (const char* private_ : {"42.17", "7.25", "2024-04", "on.csv"}) {
    EXPECT_EQ(sent.find(private_), std::string::npos) << private_ << " reached the model";
  }
  // A category outside the user's list is no category.
  EXPECT_EQ(categories()["CORNER GROCER"], "groceries");
  EXPECT_EQ(categories()["MOON BASE"], "uncategorized");
  const Json review = area("review");
  EXPECT_EQ(review["transactions"][0]["isLowConfidence"], true) << "a suggestion gets a look";
}

}  // namespace
}  // namespace kesto
