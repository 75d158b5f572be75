#include "import/group_extraction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/error.h"
#include "common/http_client.h"
#include "import/parse_statement.h"
#include "import/reply_row_counter.h"
#include "tests/support/fake_anthropic.h"
#include "tests/support/log_capture.h"
#include "tests/support/statement_model.h"

namespace kesto {
namespace {

using fixtures::FakeAnthropic;
using fixtures::generateStatement;
using fixtures::ReadStatement;
using fixtures::statementResponder;
using namespace std::chrono_literals;

const std::string kKey = "sk-ant-api03-group-test-key";

std::string userTextOf(const FakeAnthropic::Request& request) {
  return Json::parse(request.body)["messages"][0]["content"].get<std::string>();
}

// The rows as (date, merchant, amount) text, to compare in order.
std::vector<std::string> rowKeys(const std::vector<fixtures::PrintedRow>& rows) {
  std::vector<std::string> keys;
  for (const auto& r : rows)
    keys.push_back(r.date + " " + r.merchant + " " + std::to_string(r.amount));
  return keys;
}
std::vector<std::string> rowKeys(const std::vector<ParsedTransaction>& rows) {
  std::vector<std::string> keys;
  for (const auto& r : rows)
    keys.push_back(r.date + " " + r.merchant + " " + std::to_string(r.amount));
  return keys;
}

class GroupExtractionTest : public ::testing::Test {
 protected:
  GroupExtractionTest() {
    request.config = extractionConfig(kKey, std::nullopt);
    request.categoryNames = {"Shopping"};
  }

  ParsedStatement extract(const std::string& text) {
    return extractFromStatementText(text, request, streamingApiSender(fake.baseUrl(), 5s), control);
  }
  std::string errorOf(const std::string& text) {
    try {
      extract(text);
    } catch (const Error& e) {
      return e.what();
    }
    return "(no error)";
  }
  // The requests whose statement holds page `page`.
  int callsFor(int page) {
    int calls = 0;
    for (const auto& r : fake.requests()) {
      const ReadStatement read = fixtures::readStatementMessage(userTextOf(r));
      for (int p : read.pages) calls += p == page ? 1 : 0;
    }
    return calls;
  }

  FakeAnthropic fake;
  ExtractionRequest request;
  ExtractionControl control;
  std::mutex progressMutex;
  std::vector<ExtractionProgress> progress;
  fixtures::LogCapture log;
};

TEST_F(GroupExtractionTest, ALongStatementArrivesWholeAndInOrderWithinTheCallLimit) {
  const auto statement = generateStatement(12, 20);
  fake.setResponder(statementResponder());
  fake.setStreaming({.chunkCharacters = 400, .delay = 15ms});
  control.limits.maxRows = 50;  // two pages a group: six groups
  control.maxParallelCalls = 3;
  control.progressInterval = 0ms;
  control.onProgress = [&](const ExtractionProgress& p) {
    std::lock_guard lock(progressMutex);
    progress.push_back(p);
  };

  const ParsedStatement s = extract(statement.text);

  EXPECT_EQ(rowKeys(s.transactions), rowKeys(statement.rows));
  EXPECT_EQ(fake.requestCount(), 6u);
  EXPECT_EQ(fake.peakConcurrentMessages(), 3);
  // The header of the first group; the closing balance printed after the last row.
  EXPECT_EQ(s.institution, "Test Bank");
  EXPECT_DOUBLE_EQ(s.openingBalance, statement.openingBalance);
  EXPECT_DOUBLE_EQ(s.closingBalance, statement.closingBalance);
  EXPECT_TRUE(s.unreadPages.empty());
  EXPECT_TRUE(s.readingNotes.empty());

  std::lock_guard lock(progressMutex);
  ASSERT_FALSE(progress.empty());
  // Announced before any call, with the size of what goes out.
  EXPECT_EQ(progress.front().groups, 6);
  EXPECT_EQ(progress.front().rows, 0);
  EXPECT_EQ(progress.front().firstPage, 0);
  EXPECT_GT(progress.front().estimatedInputTokens, statement.text.size() / 4);
  // Rows were counted while replies were still arriving.
  const bool countedMidway = std::any_of(progress.begin(), progress.end(), [](const auto& p) {
    return p.rows > 0 && p.rows < 240 && p.firstPage > 0 && p.pagesDone < 12;
  });
  EXPECT_TRUE(countedMidway);
  EXPECT_EQ(progress.back().rows, 240);
  EXPECT_EQ(progress.back().pagesDone, 12);
  EXPECT_EQ(progress.back().totalPages, 12);
  EXPECT_EQ(progress.back().firstPage, 0);
}

TEST_F(GroupExtractionTest, AStatementThatFitsOneGroupIsOneCallWithTheWholeText) {
  const auto statement = generateStatement(1, 5);
  fake.setResponder(statementResponder());

  const ParsedStatement s = extract(statement.text);

  ASSERT_EQ(fake.requestCount(), 1u);
  EXPECT_EQ(userTextOf(fake.requests()[0]), statementUserMessage(statement.text));
  EXPECT_EQ(rowKeys(s.transactions), rowKeys(statement.rows));
}

TEST_F(GroupExtractionTest, AFailedGroupIsTriedOnceMoreThenNamedByItsPages) {
  struct Case {
    int failures;  // of the group holding pages 5–6
    bool rowsOfPage5;
  };
  for (const Case c : {Case{1, true}, Case{2, false}}) {
    SCOPED_TRACE(c.failures);
    FakeAnthropic model;
    std::atomic<int> failed = 0;
    model.setResponder(statementResponder([&](const ReadStatement& read, auto& scripted) {
      const bool page5 = std::find(read.pages.begin(), read.pages.end(), 5) != read.pages.end();
      if (page5 && failed++ < c.failures)
        scripted.reply = FakeAnthropic::apiError(500, "overloaded");
    }));
    const auto statement = generateStatement(8, 10);
    control.limits.maxRows = 20;
    const ParsedStatement s = extractFromStatementText(
        statement.text, request, streamingApiSender(model.baseUrl(), 5s), control);

    std::vector<std::string> expected;
    for (std::size_t i = 0; i < statement.rows.size(); ++i) {
      const bool onPage5or6 = i >= 40 && i < 60;
      if (c.rowsOfPage5 || !onPage5or6) expected.push_back(rowKeys(statement.rows)[i]);
    }
    EXPECT_EQ(rowKeys(s.transactions), expected);
    EXPECT_EQ(model.requestCount(), 5u);  // four groups, one of them twice
    if (c.rowsOfPage5) {
      EXPECT_TRUE(s.unreadPages.empty());
    } else {
      EXPECT_EQ(s.unreadPages, (std::vector<int>{5, 6}));
      ASSERT_FALSE(s.readingNotes.empty());
      EXPECT_EQ(s.readingNotes[0], "Pages 5\u20136 gave no rows: the model could not read them.");
    }
  }
}

TEST_F(GroupExtractionTest, WhenNoGroupGivesRowsTheServiceErrorEndsIt) {
  fake.setResponder([](const FakeAnthropic::Request&) {
    return FakeAnthropic::Scripted{FakeAnthropic::apiError(400, "bad request"), std::nullopt};
  });
  control.limits.maxRows = 20;
  EXPECT_THAT(errorOf(generateStatement(4, 10).text),
              ::testing::StartsWith("Anthropic API error (400): "));
  EXPECT_EQ(fake.requestCount(), 8u);  // four groups (one a call), each tried twice
}

TEST_F(GroupExtractionTest, AReplyCutAtTheOutputLimitIsReadAgainInHalvesWithoutLosingRows) {
  const auto statement = generateStatement(4, 12);
  fake.setResponder(statementResponder());
  request.config.maxTokens = 1000;  // about 30 rows a reply
  control.limits.maxRows = 1000;    // one group, cut at the limit

  const ParsedStatement s = extract(statement.text);

  EXPECT_EQ(rowKeys(s.transactions), rowKeys(statement.rows));
  EXPECT_TRUE(s.readingNotes.empty());
  // The whole, its halves (pages 1–2 and 3–4), each whole: no page read twice after a split.
  EXPECT_EQ(fake.requestCount(), 3u);
  EXPECT_EQ(callsFor(1), 2);
  EXPECT_EQ(callsFor(4), 2);
}

TEST_F(GroupExtractionTest, ARowBrokenByAPageBreakIsReadOnceByTheGroupHoldingItsAmount) {
  auto statement = generateStatement(4, 10);
  // Page 2 ends with a row's date and merchant; its amount opens page 3.
  const auto pageBreak = statement.text.find("\nPage 3 of 4");
  const std::string lastRow = " 01/03/2024 SHOP BROKEN";
  statement.text.insert(pageBreak, lastRow);
  statement.text.insert(statement.text.find("Card transactions", pageBreak + lastRow.size()) +
                            std::string("Card transactions").size(),
                        " -9.99");
  fake.setResponder(statementResponder());
  control.limits.maxRows = 20;

  const ParsedStatement s = extract(statement.text);

  int broken = 0;
  for (const auto& t : s.transactions) broken += t.merchant == "SHOP BROKEN" ? 1 : 0;
  EXPECT_EQ(broken, 1);
  EXPECT_EQ(s.transactions.size(), statement.rows.size() + 1);
  // It sits where the page break put it: after page 2's rows.
  EXPECT_EQ(s.transactions[20].merchant, "SHOP BROKEN");
}

TEST_F(GroupExtractionTest, CancelStopsEveryCallAtOnce) {
  fake.setResponder(statementResponder());
  fake.setStreaming({.chunkCharacters = 20, .delay = 50ms});  // each reply: many seconds
  control.limits.maxRows = 20;
  std::atomic<bool> cancel = false;
  control.progressInterval = 0ms;
  control.onProgress = [&](const ExtractionProgress& p) {
    if (p.rows > 0) cancel = true;
  };
  control.cancelled = [&] { return cancel.load(); };

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(errorOf(generateStatement(8, 10).text), kRequestCancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(fake.requestCount(), 4u);  // nothing was started after the cancel
  for (int i = 0; i < 100 && fake.messagesInFlight() > 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(fake.messagesInFlight(), 0);
}

TEST(ReplyRowCounterTest, CountsRowsClosedSoFar) {
  const std::string reply =
      R"({"institution":"A {bank} [x]","printedTotals":{"fees":1},"transactions":[)"
      R"({"merchant":"SHOP \"}\" ONE","amount":-1},{"merchant":"TWO","amount":-2},)"
      R"({"merchant":"THREE")";
  struct Case {
    std::size_t length;
    int rows;
  };
  const std::size_t afterFirst = reply.find("},{") + 1;
  for (const Case c :
       {Case{20, 0}, Case{afterFirst - 1, 0}, Case{afterFirst, 1}, Case{reply.size(), 2}}) {
    SCOPED_TRACE(c.length);
    ReplyRowCounter counter;
    counter.update(std::string_view(reply).substr(0, c.length));
    EXPECT_EQ(counter.rows(), c.rows);
  }
  // Fed piece by piece, as a stream arrives.
  ReplyRowCounter counter;
  for (std::size_t n = 1; n <= reply.size(); ++n)
    counter.update(std::string_view(reply).substr(0, n));
  EXPECT_EQ(counter.rows(), 2);
}

TEST(PageRangesTextTest, JoinsConsecutivePages) {
  EXPECT_EQ(pageRangesText({7}), "Page 7");
  EXPECT_EQ(pageRangesText({9, 7, 8}), "Pages 7\u20139");
  EXPECT_EQ(pageRangesText({2, 5, 6}), "Pages 2, 5\u20136");
}

}  // namespace
}  // namespace kesto
