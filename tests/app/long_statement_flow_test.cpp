// A long statement through the import: read in page groups with its progress on the Import
// page, stopped by Cancel, and reviewed with the pages the model could not read named.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "tests/app/import_flow_fixture.h"
#include "tests/support/statement_model.h"

namespace kesto {
namespace {

using fixtures::FakeAnthropic;
using namespace std::chrono_literals;

class LongStatementFlow : public fixtures::ImportFlowTest {
 protected:
  // The generated statement as a PDF: each page's heading and rows on lines of their own.
  std::string statementPdf(const fixtures::GeneratedStatement& statement) {
    std::vector<fixtures::PdfPage> pages;
    std::istringstream lines(statement.text);
    for (std::string line; std::getline(lines, line);) {
      fixtures::PdfPage page;
      std::istringstream words(line);
      std::string current;
      for (std::string word; words >> word;) {
        // A new line before each date, so that a row is a line as printed.
        if (word.size() == 10 && word[2] == '/' && !current.empty()) {
          page.lines.push_back(current);
          current.clear();
        }
        current += (current.empty() ? "" : " ") + word;
      }
      page.lines.push_back(current);
      pages.push_back(std::move(page));
    }
    return writeInbox("long.pdf", fixtures::buildPdf(pages));
  }

  // Waits for the import area's first entry to match, for up to ten seconds.
  Json awaitEntry(const std::function<bool(const Json&)>& matches) {
    for (int i = 0; i < 500; ++i) {
      const Json entries = area("import")["files"];
      if (!entries.empty() && matches(entries[0])) return entries[0];
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "the entry never matched: " << area("import")["files"].dump();
    return nullptr;
  }

  FakeAnthropic slowModel;
};

TEST_F(LongStatementFlow, ProgressShowsWhileItIsReadAndCancelEndsItWithNothingStored) {
  slowModel.setResponder(fixtures::statementResponder());
  slowModel.setStreaming({.chunkCharacters = 40, .delay = 40ms});
  startCore(slowModel.baseUrl());
  ok("import/addStatementFiles",
     Json{{"paths", {statementPdf(fixtures::generateStatement(6, 40))}}});
  auto processing = begin("import/processQueue");

  const Json reading = awaitEntry([](const Json& e) {
    return e.contains("progress") && e["progress"].is_object() && e["progress"]["rows"] > 0;
  });
  const std::string label = reading["progress"]["label"];
  // Two groups of three pages, both in flight at once.
  EXPECT_TRUE(label.starts_with("Pages 1\u20136 of 6 \u00b7 ")) << label;
  EXPECT_TRUE(label.ends_with(" rows") || label.ends_with(" row")) << label;
  EXPECT_TRUE(reading["progress"]["sizeLabel"].get<std::string>().starts_with("About "));

  ok("import/cancelFile", Json{{"id", reading["id"]}});
  EXPECT_EQ(processing.get().value["done"], 0);
  const Json entry = area("import")["files"][0];
  EXPECT_EQ(entry["processingState"], "cancelled");
  EXPECT_EQ(entry["errorMessage"], "Cancelled. Nothing was saved.");
  EXPECT_FALSE(entry.contains("progress") && entry["progress"].is_object());
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM statements"), 0);
  for (int i = 0; i < 100 && slowModel.messagesInFlight() > 0; ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(slowModel.messagesInFlight(), 0);
}

TEST_F(LongStatementFlow, TheReviewNamesThePagesThatGaveNoRows) {
  slowModel.setResponder(fixtures::statementResponder(
      [](const fixtures::ReadStatement& read, FakeAnthropic::Scripted& scripted) {
        if (std::find(read.pages.begin(), read.pages.end(), 5) != read.pages.end()) {
          scripted.reply = FakeAnthropic::apiError(500, "overloaded");
        }
      }));
  startCore(slowModel.baseUrl());
  // Forty rows a page (what fits a page of the test's PDFs): four groups of two pages.
  const auto statement = fixtures::generateStatement(8, 40);
  ok("import/addStatementFiles", Json{{"paths", {statementPdf(statement)}}});
  EXPECT_EQ(ok("import/processQueue")["done"], 1);

  const Json review = area("review");
  EXPECT_EQ(review["transactions"].size(), 240u);  // pages 5–6 are missing

  ASSERT_EQ(review["balanceChecks"].size(), 1u);
  const Json check = review["balanceChecks"][0];
  EXPECT_EQ(check["status"], "off");
  ASSERT_FALSE(check["causes"].empty());
  EXPECT_EQ(check["causes"][0], "Pages 5\u20136 gave no rows: the model could not read them.");
}

}  // namespace
}  // namespace kesto
