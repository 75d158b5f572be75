// The import driven only through the bridge's operations: PDFs in the queue, through the
// scripted model, to reviewed and stored transactions.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/transactions_area.h"
#include "import/import_errors.h"
#include "import/pdf_reader_process.h"
#include "tests/app/import_flow_fixture.h"
#include "tests/support/hostile_pdf.h"

namespace kesto {
namespace {

using Kind = fixtures::ScriptedDialogs::Kind;

class ImportFlow : public fixtures::ImportFlowTest {
 protected:
  void SetUp() override {
    ImportFlowTest::SetUp();
    model.reply("ALPHA", extraction("Northwind Bank", "1234", "01"));
    model.reply("BETA", extraction("Northwind Bank", "1234", "02"));
    model.reply("GAMMA", extraction("Harbor Credit", "9876", "03"));
  }

  // Queues the files and runs the batch; gives the number of files done.
  int64_t process(const std::vector<std::string>& paths) {
    ok("import/addStatementFiles", Json{{"paths", paths}});
    return ok("import/processQueue")["done"];
  }

  void execute(const std::string& statement) {
    core->call([this, statement] {
      core->database().getDatabase().execute(statement);
      return Json(nullptr);
    });
  }
  Json rowOf(const std::string& merchant) {
    const Json rows = area("review")["transactions"];
    for (const Json& row : rows) {
      if (row["merchant"] == merchant) return row;
    }
    return nullptr;
  }

  // Selects every row of the open review and saves it.
  void saveAll() {
    ok("review/toggleAllSelected");
    ok("review/saveImport");
    EXPECT_EQ(area("review")["saveStatus"], "success");
  }
};

TEST_F(ImportFlow, ABatchOfThreeWithAPasswordProtectedSecondReviewsTheOthersInTurn) {
  const std::string first = statementPdf("jan.pdf", "ALPHA");
  fixtures::PdfPage page;
  page.lines = {"Northwind Bank card statement BETA with a long enough line of text"};
  const std::string locked = writeInbox(
      "feb.pdf", fixtures::encryptPdf(fixtures::buildPdf({page}), "user", "owner", tmp.path()));
  const std::string third = statementPdf("mar.PDF", "GAMMA");

  const Json added = ok("import/addStatementFiles",
                        Json{{"paths", {first, writeInbox("notes.odt", "x"), locked, third}}});
  EXPECT_EQ(added["added"], 3);
  EXPECT_EQ(ok("import/processQueue")["done"], 2);

  Json state = area("import");
  EXPECT_EQ(fileEntry("jan.pdf")["processingState"], "done");
  EXPECT_EQ(fileEntry("feb.pdf")["processingState"], "error");
  EXPECT_EQ(fileEntry("feb.pdf")["errorMessage"], kPasswordProtectedMessage);
  EXPECT_EQ(fileEntry("mar.PDF")["processingState"], "done");
  EXPECT_EQ(fileEntry("jan.pdf")["parsedSummary"]["transactionCount"], 3);
  EXPECT_EQ(state["activeReviewFileId"], fileEntry("jan.pdf")["id"]);
  EXPECT_EQ(state["pendingReviewFileIds"], Json::array({fileEntry("mar.PDF")["id"]}));
  EXPECT_EQ(state["reviewQueueTotal"], 2);
  EXPECT_EQ(state["isProcessing"], false);
  EXPECT_EQ(state["recentStatements"].size(), 2u) << "rows exist before the review";
  EXPECT_TRUE(logs.has("[Import] LLM parse succeeded for: jan.pdf Northwind Bank 3"));

  // The kept copy of each statement is in the data directory.
  const std::string janStatement = fileEntry("jan.pdf")["statementId"];
  const Json kept =
      sql("SELECT file_path, file_hash FROM statements WHERE id = '" + janStatement + "'")[0];
  EXPECT_EQ(kept["file_path"],
            (tmp / "data" / "statements" / (janStatement + "_jan.pdf")).string());
  EXPECT_EQ(fixtures::readFile(kept["file_path"].get<std::string>()), fixtures::readFile(first));
  EXPECT_EQ(kept["file_hash"].get<std::string>().size(), 64u);

  Json review = area("review");
  EXPECT_EQ(review["queueLabel"], "Statement 1 of 2");
  EXPECT_EQ(review["transactions"].size(), 3u);
  EXPECT_EQ(review["importableCount"], 0);
  EXPECT_EQ(review["accountSelection"]["mode"], "new");

  saveAll();
  EXPECT_EQ(area("review")["successSummary"], (Json{{"count", 3}, {"statementCount", 1}}));
  EXPECT_EQ(area("import")["activeReviewFileId"], fileEntry("jan.pdf")["id"])
      << "the success screen stays for two seconds";
  passCleanupDelay();
  state = area("import");
  EXPECT_EQ(fileEntry("jan.pdf"), nullptr);
  EXPECT_EQ(state["activeReviewFileId"], fileEntry("mar.PDF")["id"]);
  EXPECT_EQ(area("review")["queueLabel"], "Statement 2 of 2");
  EXPECT_EQ(countRows("SELECT transaction_count FROM statements WHERE id = '" + janStatement + "'"),
            3);
  EXPECT_EQ(sql("SELECT institution, account_last_four FROM statements WHERE id = '" +
                janStatement + "'")[0],
            (Json{{"institution", "Northwind Bank"}, {"account_last_four", "1234"}}));
  // The card payment is stored excluded: the setting is on by default.
  EXPECT_EQ(countRows("SELECT is_excluded FROM transactions WHERE merchant = "
                      "'CARD PAYMENT THANK YOU'"),
            1);

  saveAll();
  passCleanupDelay();
  state = area("import");
  EXPECT_EQ(state["activeReviewFileId"], nullptr);
  EXPECT_EQ(state["reviewQueueTotal"], 0);
  EXPECT_EQ(area("navigation")["activePage"], "transactions");
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM transactions"), 6);
}

TEST_F(ImportFlow, TheSelectedTotalFollowsTheSelection) {
  ASSERT_EQ(process({statementPdf("jan.pdf", "ALPHA")}), 1);
  EXPECT_EQ(area("review")["selectedCount"], 0);
  EXPECT_EQ(area("review")["selectedTotalText"], "$0.00");

  ok("review/toggleAllSelected");
  EXPECT_EQ(area("review")["selectedCount"], 3);
  // -42.17 - 4.50 + 300.00, to the cent.
  EXPECT_EQ(area("review")["selectedTotalText"], "$253.33");

  ok("review/toggleTransactionSelected",
     Json{{"tempId", rowOf("CARD PAYMENT THANK YOU")["tempId"]}});
  EXPECT_EQ(area("review")["selectedTotalText"], "-$46.67");
}

TEST_F(ImportFlow, AFileImportedBeforeIsReportedUntilImportAnywayOrItsTransactionsAreGone) {
  const std::string jan = statementPdf("jan.pdf", "ALPHA");
  process({jan});
  saveAll();
  passCleanupDelay();
  const std::string statementId = sql("SELECT id FROM statements")[0]["id"];

  const std::string again = writeInbox("jan-copy.pdf", fixtures::readFile(jan));
  EXPECT_EQ(process({again}), 0);
  Json entry = fileEntry("jan-copy.pdf");
  EXPECT_EQ(entry["processingState"], "duplicate");
  EXPECT_EQ(entry["stateLabel"], "Already imported");
  EXPECT_EQ(
      entry["errorMessage"].get<std::string>().rfind("This statement was already imported on ", 0),
      0u);
  EXPECT_NE(entry["errorMessage"].get<std::string>().find(
                "as Northwind Bank \u2022\u2022\u20221234 \u00b7 Jan 1, 2024 \u2013 Jan 28, 2024, "
                "so it was not read again."),
            std::string::npos);
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM statements"), 1) << "nothing is stored";

  EXPECT_EQ(ok("import/importAnyway", Json{{"id", entry["id"]}})["outcome"], "completed");
  EXPECT_EQ(area("import")["activeReviewFileId"], entry["id"]);
  // Every row duplicates a stored one and starts skipped.
  const Json rows = area("review")["transactions"];
  for (const Json& row : rows) {
    EXPECT_EQ(row["duplicate"]["resolution"], "skip");
  }
  ok("review/cancelImport");
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM statements"), 1);

  // Once its transactions are deleted the statement is read again.
  EXPECT_EQ(ok("import/deleteStatementTransactions", Json{{"statementId", statementId}}),
            (Json{{"deleted", true}}));
  EXPECT_EQ(dialogs.last(Kind::confirm).text,
            "This will delete all transactions from this import but keep the import itself so "
            "you can re-import it. Are you sure?");
  EXPECT_EQ(process({again}), 1);
  EXPECT_EQ(fileEntry("jan-copy.pdf")["processingState"], "done");
}

TEST_F(ImportFlow, UnreadableEmptyAndImageOnlyFilesEndInTheirErrors) {
  fixtures::PdfPage scanned;
  scanned.drawRectangle = true;
  const std::string image = writeInbox("scan.pdf", fixtures::buildPdf({scanned}));
  const std::string empty = writeInbox("empty.pdf", "");
  const std::string outside = (tmp / "elsewhere.pdf").string();  // never allowed
  fixtures::writeFile(outside, fixtures::readFile(image));
  EXPECT_EQ(process({image, empty, outside}), 0);

  const Json scan = fileEntry("scan.pdf");
  EXPECT_EQ(scan["errorMessage"], kImageOnlyMessage);
  ASSERT_TRUE(scan["statementId"].is_string());
  const Json row = sql("SELECT raw_text, transaction_count FROM statements")[0];
  EXPECT_EQ(row["transaction_count"], 0);
  EXPECT_LT(row["raw_text"].get<std::string>().size(), 50u);
  EXPECT_EQ(fileEntry("empty.pdf")["errorMessage"], kCorruptPdfMessage);
  EXPECT_EQ(fileEntry("elsewhere.pdf")["errorMessage"], kUnreadableFileMessage);
  EXPECT_TRUE(logs.has("[Import] File is empty (0 bytes):"));
  EXPECT_TRUE(logs.has("[Import] Failed to read PDF file:"));
  EXPECT_EQ(area("import")["activeReviewFileId"], nullptr) << "no file done: no review";
}

TEST_F(ImportFlow, AHostilePdfEndsInTheTimeErrorAndTheBatchGoesOn) {
  // Nested forms that draw each other keep the reader busy without end; a lower CPU limit
  // only makes the test quicker.
  PdfReaderLimits limits;
  limits.cpuBase = std::chrono::seconds(1);
  setPdfReaderLimits(limits);
  const std::string hostile = writeInbox("hostile.pdf", fixtures::nestedFormsPdf());
  const std::string next = statementPdf("next.pdf", "ALPHA");
  EXPECT_EQ(process({hostile, next}), 1);
  setPdfReaderLimits({});

  EXPECT_EQ(fileEntry("hostile.pdf")["processingState"], "error");
  EXPECT_EQ(fileEntry("hostile.pdf")["errorMessage"],
            "This PDF could not be read in reasonable time.");
  EXPECT_EQ(fileEntry("next.pdf")["processingState"], "done");
  EXPECT_TRUE(logs.has("[Import] PDF reader stopped at its CPU time limit"));
}

TEST_F(ImportFlow, ANetworkFailureShowsTheToastAndTheMessage) {
  startCore("http://127.0.0.1:9");
  EXPECT_EQ(process({statementPdf("jan.pdf", "ALPHA")}), 0);
  const std::string message =
      "Failed to reach Anthropic. Check your internet connection and API key.";
  EXPECT_EQ(fileEntry("jan.pdf")["errorMessage"], message);
  EXPECT_EQ(toastTexts(), std::vector<std::string>{message});
  EXPECT_TRUE(logs.has("[Import] LLM parse failed: NETWORK_ERROR"));
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM statements WHERE transaction_count = 0"), 1);
}

// The rows of an earlier import, with the user's edits, stay until the new review is saved:
// a refusal, a failed reading, a cancelled review leave them as they were.
TEST_F(ImportFlow, AReimportReplacesTheOldTransactionsOnlyWhenItsReviewIsSaved) {
  process({statementPdf("jan.pdf", "ALPHA")});
  saveAll();
  passCleanupDelay();
  const std::string statementId = sql("SELECT id FROM statements")[0]["id"];
  core->call([this] {
    core->database().getDatabase().execute("UPDATE transactions SET notes = 'mine'");
    return Json(nullptr);
  });
  const auto editedRows = [this] {
    return countRows("SELECT COUNT(*) FROM transactions WHERE notes = 'mine'");
  };
  const Json args = {{"statementId", statementId}};

  dialogs.confirmed = false;
  EXPECT_EQ(ok("import/reimportStatement", args), (Json{{"found", true}, {"started", false}}));
  EXPECT_EQ(dialogs.last(Kind::confirm).text,
            "Re-import this statement? Its 3 transactions, with the changes you made to them, "
            "will be replaced when you save the new review. Until then they stay as they are.");
  EXPECT_EQ(area("import")["files"], Json::array());
  dialogs.confirmed = true;

  startCore("http://127.0.0.1:9");  // the model cannot be reached
  EXPECT_EQ(ok("import/reimportStatement", args), (Json{{"found", true}, {"started", true}}));
  EXPECT_EQ(fileEntry("jan.pdf")["processingState"], "error");
  EXPECT_EQ(editedRows(), 3);
  EXPECT_EQ(countRows("SELECT transaction_count FROM statements"), 3);

  startCore(model.baseUrl());
  model.hold();
  auto reimport = begin("import/reimportStatement", args);
  model.awaitHeldRequest();
  // The model call is out: other operations are answered meanwhile.
  ok("import/setIsDragOver", Json{{"isDragOver", true}});
  EXPECT_EQ(area("import")["isDragOver"], true);
  EXPECT_EQ(area("import")["isProcessing"], true);
  EXPECT_EQ(editedRows(), 3);
  const Json entry = fileEntry("jan.pdf");
  EXPECT_EQ(entry["processingState"], "parsing");
  EXPECT_EQ(entry["statementId"], statementId);
  model.release();
  ASSERT_TRUE(reimport.get().ok);
  EXPECT_EQ(fileEntry("jan.pdf")["processingState"], "done");
  EXPECT_EQ(area("import")["activeReviewFileId"], nullptr) << "the review is not opened";

  EXPECT_EQ(ok("import/openReview", Json{{"fileIds", {entry["id"]}}}), nullptr);
  EXPECT_EQ(area("import")["activeReviewFileId"], entry["id"]);
  EXPECT_EQ(area("review")["statements"][0]["statementId"], statementId);
  const Json reread = area("review");
  for (const Json& row : reread["transactions"]) {
    EXPECT_EQ(row["duplicate"], nullptr) << "the rows it replaces are no duplicates";
  }
  ok("review/cancelImport");
  EXPECT_EQ(editedRows(), 3);
  const Json kept = sql("SELECT transaction_count, file_path FROM statements")[0];
  EXPECT_EQ(kept["transaction_count"], 3);
  EXPECT_TRUE(std::filesystem::exists(kept["file_path"].get<std::string>()));

  ok("import/reimportStatement", args);
  ok("import/openReview", Json{{"fileIds", {fileEntry("jan.pdf")["id"]}}});
  saveAll();
  EXPECT_EQ(editedRows(), 0);
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM statements"), 1) << "the same row is completed";
  EXPECT_EQ(countRows("SELECT transaction_count FROM statements"), 3);
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM transactions"), 3);
  // The Transactions page holds the new rows, not the replaced ones.
  std::set<std::string> shown, stored;
  core->call([&] {
    const TransactionTable& table = core->transactions().transactions();
    for (std::size_t i = 0; i < table.size(); ++i) shown.emplace(table.id(i));
    return Json(nullptr);
  });
  for (const Json& row : sql("SELECT id FROM transactions")) stored.insert(row["id"]);
  EXPECT_EQ(shown, stored);
}

// A kept copy goes with its statement row, whichever way the row goes; copies no statement
// names go at the next start.
TEST_F(ImportFlow, KeptCopiesGoWithTheirStatements) {
  const std::filesystem::path folder = tmp / "data" / "statements";
  const auto copies = [&] {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      names.insert(e.path().filename().string());
    }
    return names;
  };
  EXPECT_EQ(process({statementPdf("jan.pdf", "ALPHA"), statementPdf("feb.pdf", "BETA"),
                     statementPdf("mar.pdf", "GAMMA")}),
            3);
  const std::string jan = fileEntry("jan.pdf")["statementId"];
  const std::string feb = fileEntry("feb.pdf")["statementId"];
  const std::string mar = fileEntry("mar.pdf")["statementId"];
  EXPECT_EQ(copies(),
            (std::set<std::string>{jan + "_jan.pdf", feb + "_feb.pdf", mar + "_mar.pdf"}));

  ok("review/cancelImport");
  EXPECT_EQ(copies(), (std::set<std::string>{feb + "_feb.pdf", mar + "_mar.pdf"}));
  saveAll();
  passCleanupDelay();
  ok("review/leaveReview");
  ok("import/deleteImportPeriod", Json{{"statementId", feb}});
  EXPECT_EQ(copies(), (std::set<std::string>{mar + "_mar.pdf"}));

  // A copy whose removal failed, or whose statement a restore did not bring back.
  fixtures::writeFile(folder / "0a1b2c3d_old.pdf", "%PDF");
  startCore(model.baseUrl());
  EXPECT_EQ(copies(), (std::set<std::string>{mar + "_mar.pdf"}));

  ok("import/refreshImportLists");
  ok("import/deleteAllRecent");
  EXPECT_EQ(copies(), std::set<std::string>{});
}

// Clear All Data leaves no trace of the imports: no queue entry says "Already imported", no
// copy is kept, and the same file is read again.
TEST_F(ImportFlow, ClearingAllDataEmptiesTheImportListAndTheKeptCopies) {
  const std::string jan = statementPdf("jan.pdf", "ALPHA");
  process({jan});
  saveAll();
  passCleanupDelay();
  const std::string again = writeInbox("jan-again.pdf", fixtures::readFile(jan));
  process({again});
  ASSERT_EQ(fileEntry("jan-again.pdf")["processingState"], "duplicate");

  EXPECT_EQ(ok("settings/clearAllData"), (Json{{"cleared", true}}));
  const Json state = area("import");
  EXPECT_EQ(state["files"], Json::array());
  EXPECT_EQ(state["recentStatements"], Json::array());
  EXPECT_EQ(state["accountStatementGroups"], Json::array());
  EXPECT_TRUE(std::filesystem::is_empty(tmp / "data" / "statements"));

  EXPECT_EQ(process({again}), 1);
  EXPECT_EQ(fileEntry("jan-again.pdf")["processingState"], "done");
}

TEST_F(ImportFlow, ACorrectionAppliedToAllLearnsARule) {
  process({statementPdf("jan.pdf", "ALPHA")});
  const Json cafe = area("review")["transactions"][1];
  ok("review/changeCategory", Json{{"tempId", cafe["tempId"]}, {"categoryId", "groceries"}});
  const Json prompt = area("review")["correctionPrompt"];
  EXPECT_EQ(prompt, (Json{{"merchantNormalized", cafe["merchantNormalized"]},
                          {"merchantDisplay", "CITY CAFE"},
                          {"newCategoryId", "groceries"},
                          {"triggerTempId", cafe["tempId"]}}));
  ok("review/answerCorrection", Json{{"applyToAll", true}});
  EXPECT_EQ(area("review")["correctionPrompt"], nullptr);
  EXPECT_EQ(sql("SELECT pattern, category_id, is_auto_learned FROM merchant_rules")[0],
            (Json{{"pattern", cafe["merchantNormalized"]},
                  {"category_id", "groceries"},
                  {"is_auto_learned", 1}}));
}

TEST_F(ImportFlow, ARuleLearnedInAReviewDecidesTheReviewsStillQueued) {
  process({statementPdf("jan.pdf", "ALPHA"), statementPdf("feb.pdf", "BETA"),
           statementPdf("mar.pdf", "GAMMA")});
  ok("review/changeCategory",
     Json{{"tempId", rowOf("CITY CAFE")["tempId"]}, {"categoryId", "groceries"}});
  ok("review/answerCorrection", Json{{"applyToAll", true}});
  const std::string ruleId = sql("SELECT id FROM merchant_rules")[0]["id"];
  EXPECT_EQ(rowOf("CITY CAFE")["matchedRuleId"], ruleId);
  saveAll();
  passCleanupDelay();

  // February was parsed before the rule existed.
  Json cafe = rowOf("CITY CAFE");
  EXPECT_EQ(cafe["categoryId"], "groceries");
  EXPECT_EQ(cafe["matchedRuleId"], ruleId);
  EXPECT_EQ(cafe["confidence"], 1);
  EXPECT_EQ(rowOf("CORNER GROCER #12")["matchedRuleId"], nullptr);

  // A hand-picked category ends the badge; "Yes" edits the rule, which then decides March.
  ok("review/changeCategory", Json{{"tempId", cafe["tempId"]}, {"categoryId", "shopping"}});
  EXPECT_EQ(rowOf("CITY CAFE")["matchedRuleId"], nullptr);
  ok("review/answerCorrection", Json{{"applyToAll", true}});
  EXPECT_EQ(rowOf("CITY CAFE")["matchedRuleId"], ruleId);
  saveAll();
  passCleanupDelay();
  EXPECT_EQ(area("review")["queueLabel"], "Statement 3 of 3");
  EXPECT_EQ(rowOf("CITY CAFE")["categoryId"], "shopping");
  EXPECT_EQ(rowOf("CITY CAFE")["matchedRuleId"], ruleId);
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM merchant_rules"), 1);
}

TEST_F(ImportFlow, ARuleThatCannotBeStoredLeavesTheRowsChangedAndTheQuestionOpen) {
  Json twice = Json::parse(extraction("Northwind Bank", "1234", "04"));
  twice["transactions"][0]["merchant"] = "CITY CAFE";  // the cafe's first row of two
  model.reply("DELTA", twice.dump());
  process({statementPdf("apr.pdf", "DELTA")});
  const Json second = area("review")["transactions"][1];
  ok("review/changeCategory", Json{{"tempId", second["tempId"]}, {"categoryId", "groceries"}});
  execute(
      "CREATE TRIGGER refuse_rules BEFORE INSERT ON merchant_rules "
      "BEGIN SELECT RAISE(ABORT, 'rules cannot be stored'); END");
  const fixtures::OpAnswer answer = run("review/answerCorrection", Json{{"applyToAll", true}});
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.value.dump().find("rules cannot be stored"), std::string::npos);
  EXPECT_EQ(rowOf("CITY CAFE"), area("review")["transactions"][0]);
  EXPECT_EQ(rowOf("CITY CAFE")["categoryId"], "groceries") << "the other row takes it too";
  EXPECT_EQ(rowOf("CITY CAFE")["matchedRuleId"], nullptr) << "no rule set it";
  EXPECT_EQ(area("review")["correctionPrompt"]["newCategoryId"], "groceries");

  execute("DROP TRIGGER refuse_rules");
  ok("review/answerCorrection", Json{{"applyToAll", true}});
  EXPECT_EQ(area("review")["correctionPrompt"], nullptr);
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM merchant_rules WHERE category_id = 'groceries'"), 1);
}

TEST_F(ImportFlow, AReviewThatFailsToPrepareIsSkippedAndTheQueueGoesOn) {
  // Its new category cannot be stored, so only this statement's review fails.
  Json broken = Json::parse(extraction("Northwind Bank", "1234", "04"));
  broken["transactions"][0]["category"] = "Pet Care";
  model.reply("DELTA", broken.dump());
  execute(
      "CREATE TRIGGER refuse_categories BEFORE INSERT ON categories "
      "BEGIN SELECT RAISE(ABORT, 'categories cannot be stored'); END");
  EXPECT_EQ(process({statementPdf("apr.pdf", "DELTA"), statementPdf("feb.pdf", "BETA"),
                     statementPdf("mar.pdf", "GAMMA")}),
            3);

  const Json state = area("import");
  EXPECT_EQ(state["activeReviewFileId"], fileEntry("feb.pdf")["id"]);
  EXPECT_EQ(state["pendingReviewFileIds"], Json::array({fileEntry("mar.pdf")["id"]}));
  EXPECT_EQ(area("review")["queueLabel"], "Statement 2 of 3");
  EXPECT_EQ(toastTexts(),
            std::vector<std::string>{"The review of apr.pdf could not be prepared and was skipped: "
                                     "categories cannot be stored"});
  EXPECT_EQ(fileEntry("apr.pdf")["processingState"], "done") << "it can be opened again later";
  ok("review/cancelImport");
  EXPECT_EQ(area("import")["activeReviewFileId"], fileEntry("mar.pdf")["id"]);

  // Opened from the list while it still cannot be prepared, it shows empty rather than with
  // the rows of the review open before.
  ok("review/leaveReview");
  ok("import/openReview", Json{{"fileIds", {fileEntry("mar.pdf")["id"]}}});
  ASSERT_EQ(area("review")["transactions"].size(), 3u);
  ok("import/openReview", Json{{"fileIds", {fileEntry("apr.pdf")["id"]}}});
  EXPECT_EQ(area("import")["activeReviewFileId"], fileEntry("apr.pdf")["id"]);
  EXPECT_EQ(area("review")["statements"], Json::array());
  EXPECT_EQ(area("review")["transactions"], Json::array());
  const std::vector<std::string> toasts = toastTexts();
  ASSERT_FALSE(toasts.empty());
  EXPECT_EQ(toasts.back(), kInitializeReviewFailedToast);
  const fixtures::OpAnswer none = run("import/openReview", Json{{"fileIds", Json::array()}});
  EXPECT_FALSE(none.ok);
}

TEST_F(ImportFlow, ASavedReviewCannotBeCancelledWhileItsSuccessShows) {
  process({statementPdf("jan.pdf", "ALPHA")});
  saveAll();
  const fixtures::OpAnswer cancelled = run("review/cancelImport");
  EXPECT_FALSE(cancelled.ok);
  EXPECT_NE(cancelled.value.dump().find("already been saved"), std::string::npos);
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM transactions"), 3);
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM statements"), 1);
  EXPECT_EQ(area("review")["saveStatus"], "success");
  passCleanupDelay();
  EXPECT_EQ(area("navigation")["activePage"], "transactions");
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM transactions"), 3);
}

TEST_F(ImportFlow, DifferentFilesOfOneNameAndSizeAreBothQueuedAndARepeatIsToldOf) {
  const std::string first = statementPdf("jan.pdf", "ALPHA");
  std::filesystem::create_directories(tmp / "data" / "inbox" / "other");
  const std::string second = (tmp / "data" / "inbox" / "other" / "jan.pdf").string();
  // Other bytes of the same length: only the queue is under test here.
  fixtures::writeFile(second, std::string(fixtures::readFile(first).size(), '%'));

  EXPECT_EQ(ok("import/addStatementFiles", Json{{"paths", {first, second, first}}})["added"], 2);
  EXPECT_TRUE(toastTexts().empty());
  EXPECT_EQ(ok("import/addStatementFiles", Json{{"paths", {second}}})["added"], 0);
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"jan.pdf is already in the queue."});
  EXPECT_EQ(area("import")["files"].size(), 2u);
}

TEST_F(ImportFlow, CancellingReviewsDeletesTheirStatementsAndMovesTheQueueOn) {
  EXPECT_EQ(process({statementPdf("jan.pdf", "ALPHA"), statementPdf("feb.pdf", "BETA"),
                     statementPdf("mar.pdf", "GAMMA")}),
            3);
  EXPECT_EQ(area("review")["queueLabel"], "Statement 1 of 3");
  ok("review/cancelImport");
  EXPECT_EQ(area("review")["queueLabel"], "Statement 2 of 3");
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM statements"), 2);
  EXPECT_EQ(fileEntry("jan.pdf"), nullptr);

  // Escape leaves the review; "Review All" then opens both remaining statements together.
  ok("review/leaveReview");
  EXPECT_EQ(area("import")["activeReviewFileId"], nullptr);
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM statements"), 2) << "leaving deletes nothing";
  const Json ids = {fileEntry("feb.pdf")["id"], fileEntry("mar.pdf")["id"]};
  ok("import/openReview", Json{{"fileIds", ids}});
  EXPECT_EQ(area("review")["statements"].size(), 2u);
  EXPECT_EQ(area("review")["transactions"].size(), 6u);
  ok("review/cancelImport");
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM statements"), 0);
  EXPECT_EQ(area("import")["files"], Json::array()) << "no further review: the queue empties";
  EXPECT_EQ(area("import")["recentStatements"], Json::array());
}

// Uploads wait in "inbox/<id>/" only while their entry may still read them: an imported one
// goes at once (the statement has its own copy), a failed or duplicate one when it leaves the
// queue, since a retry or "Import anyway" reads it again.
TEST_F(ImportFlow, UploadedFilesAreRemovedOnceTheirImportEnds) {
  const auto upload = [this](const std::string& folder, const std::string& name,
                             const std::string& bytes) {
    std::filesystem::create_directories(tmp / "data" / "inbox" / folder);
    return writeInbox(folder + "/" + name, bytes);
  };
  const auto folderExists = [this](const std::string& folder) {
    return std::filesystem::exists(tmp / "data" / "inbox" / folder);
  };
  const std::string jan = statementPdf("jan.pdf", "ALPHA");
  const std::string bytes = fixtures::readFile(jan);
  EXPECT_EQ(process({upload("u1", "jan-up.pdf", bytes), upload("u2", "broken.pdf", "%PDF-1.4"),
                     upload("u3", "other.pdf", "not a pdf")}),
            1);
  EXPECT_FALSE(folderExists("u1"));
  EXPECT_TRUE(folderExists("u2")) << "kept for a retry while queued";
  EXPECT_TRUE(folderExists("u3"));
  EXPECT_TRUE(std::filesystem::exists(jan)) << "a file straight in the inbox is not an upload";
  const std::string kept = sql("SELECT file_path FROM statements")[0]["file_path"];
  EXPECT_EQ(fixtures::readFile(kept), bytes);

  ok("import/removeFile", Json{{"id", fileEntry("broken.pdf")["id"]}});
  EXPECT_FALSE(folderExists("u2"));
  EXPECT_TRUE(folderExists("u3"));
  saveAll();
  passCleanupDelay();

  // A duplicate keeps its upload for "Import anyway"; clearing the queue removes it.
  EXPECT_EQ(process({upload("u4", "jan-again.pdf", bytes)}), 0);
  EXPECT_EQ(fileEntry("jan-again.pdf")["processingState"], "duplicate");
  EXPECT_TRUE(folderExists("u4"));
  ok("import/clearFiles");
  EXPECT_FALSE(folderExists("u3"));
  EXPECT_FALSE(folderExists("u4"));
}

TEST_F(ImportFlow, TheImportHistoryIsNamedAndDeletedThroughItsOperations) {
  process({statementPdf("jan.pdf", "ALPHA")});
  saveAll();
  passCleanupDelay();
  const std::string key = "Northwind Bank \u2022\u2022\u20221234";
  ok("import/setAccountName", Json{{"accountKey", key}, {"customName", "  Daily card "}});
  Json group = area("import")["accountStatementGroups"][0];
  EXPECT_EQ(group["displayName"], "Daily card");
  EXPECT_EQ(group["summaryLabel"], "1 statement \u00b7 3 transactions");
  ok("import/setAccountName", Json{{"accountKey", key}, {"customName", "   "}});
  EXPECT_EQ(area("import")["accountStatementGroups"][0]["displayName"], key);
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM account_names"), 0);

  dialogs.confirmed = false;
  const std::string id = group["periods"][0]["statementId"];
  EXPECT_EQ(ok("import/deleteImportPeriod", Json{{"statementId", id}}), (Json{{"deleted", false}}));
  EXPECT_EQ(dialogs.last(Kind::confirm).text,
            "Delete this import and its 3 transactions from Jan 1, 2024 \u2014 Jan 28, 2024? This "
            "cannot be undone.");
  dialogs.confirmed = true;
  EXPECT_EQ(ok("import/deleteImportPeriod", Json{{"statementId", id}}), (Json{{"deleted", true}}));
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM transactions"), 0);
  EXPECT_EQ(area("import")["accountStatementGroups"], Json::array());
}

}  // namespace
}  // namespace kesto
