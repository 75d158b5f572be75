// The `annualReport` area over an environment the test lends: its own database, a
// hand-driven app thread and a model that answers when the test says so.
#include "app/annual_report_area.h"

#include <gtest/gtest.h>

#include <deque>

#include "app/state_hub.h"
#include "storage/summary_store.h"
#include "tests/storage/store_fixture.h"
#include "tests/support/manual_executor.h"

namespace kesto {
namespace {

struct Answer {
  bool ok = false;
  Json value;
};

// Today is 2026-03-15 (the store fixture's clock).
class AnnualReportAreaTest : public fixtures::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    insertTransaction(service, makeTransaction("a", "2025-04-02", -40));
    insertTransaction(service, makeTransaction("b", "2024-07-09", -25));
    area = std::make_unique<AnnualReportArea>(
        InsightEnvironment{service, clock, appThread, toasts,
                           [this](ModelPrompt prompt, int maxTokens, ModelAnswer then) {
                             asked.push_back({std::move(prompt), maxTokens, std::move(then)});
                           }});
    area->registerWith(ops, hub);
  }

  Answer run(const std::string& op, const Json& args = Json::object()) {
    Answer answer;
    ops.invoke(op, args, Completion([&answer](bool ok, Json value) {
                 answer = {ok, std::move(value)};
               }));
    appThread.runPending();
    return answer;
  }
  Json state() { return hub.area("annualReport"); }
  void show(int year) {
    ASSERT_TRUE(run("annualReport/setSelectedYear", Json{{"selectedYear", year}}).ok);
    ASSERT_TRUE(run("annualReport/load", Json{{"year", year}}).ok);
  }

  struct Question {
    ModelPrompt prompt;
    int maxTokens;
    ModelAnswer then;
  };
  fixtures::ManualExecutor appThread;
  Toasts toasts{appThread};
  EventBus events;
  StateHub hub{events};
  OperationRegistry ops;
  std::deque<Question> asked;
  std::unique_ptr<AnnualReportArea> area;
};

TEST_F(AnnualReportAreaTest, TheReportTravelsWithItsNestedHighlights) {
  EXPECT_EQ(state()["selectedYear"], 2025);  // last year until one is chosen
  show(2025);
  const Json report = state()["report"];
  EXPECT_EQ(report["year"], 2025);
  EXPECT_EQ(report["highlights"]["biggestExpenseMonth"],
            (Json{{"month", "2025-04"}, {"amount", 40}}));
  EXPECT_EQ(report["highlights"]["mostExpensiveDay"],
            (Json{{"date", "2025-04-02"}, {"amount", 40}, {"transactions", 1}}));
  EXPECT_EQ(report["highlights"]["mostFrequentMerchant"]["count"], 1);
  EXPECT_TRUE(report["budgetPerformance"].is_null());
  EXPECT_EQ(state()["availableYears"], (Json{2025, 2024}));
}

// The year-in-review of a year the user has left is stored for that year and not shown for
// the year now on screen.
TEST_F(AnnualReportAreaTest, ASummaryArrivingAfterTheYearChangedStaysWithItsYear) {
  show(2025);
  Answer summary;
  ops.invoke("annualReport/generateAiSummary", Json::object(),
             Completion([&summary](bool ok, Json value) {
               summary = {ok, std::move(value)};
             }));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked.front().maxTokens, kAnnualSummaryMaxTokens);
  EXPECT_NE(asked.front().prompt.system.find("for 2025"), std::string::npos);
  EXPECT_TRUE(state()["isGeneratingSummary"]);

  show(2024);
  asked.front().then(std::string("A calm year."), "");
  EXPECT_TRUE(summary.ok);
  EXPECT_EQ(summary.value, "A calm year.");
  EXPECT_TRUE(state()["aiSummary"].is_null());
  EXPECT_EQ(state()["report"]["year"], 2024);
  EXPECT_FALSE(state()["isGeneratingSummary"]);
  EXPECT_EQ(getAnnualSummary(service, 2025), "A calm year.");
  EXPECT_EQ(getAnnualSummary(service, 2024), std::nullopt);

  // A failing model: the operation fails with its reason and the user sees a toast.
  ops.invoke("annualReport/generateAiSummary", Json::object(),
             Completion([&summary](bool ok, Json value) {
               summary = {ok, std::move(value)};
             }));
  asked.back().then(std::nullopt, "NO_API_KEY");
  EXPECT_FALSE(summary.ok);
  EXPECT_EQ(summary.value, "NO_API_KEY");
  ASSERT_EQ(toasts.toasts().size(), 1u);
  EXPECT_EQ(toasts.toasts()[0].message,
            "Failed to generate AI summary. Check your API key and try again.");
}

TEST_F(AnnualReportAreaTest, BadArgumentsFailWithTheirReasonAndChangeNothing) {
  show(2025);
  struct Case {
    const char* op;
    Json args;
    const char* reason;
  };
  const Case cases[] = {
      {"annualReport/load", Json{{"year", 0}}, "Argument \"year\" must be a year"},
      {"annualReport/load", Json{{"year", "2025"}},
       "Bad argument \"year\" for annualReport/load: expected a whole number"},
      {"annualReport/loadComparison", Json{{"year", 10000}}, "Argument \"year\" must be a year"},
      {"annualReport/setSelectedYear", Json::object(),
       "Bad argument \"selectedYear\" for annualReport/setSelectedYear: missing"},
      {"annualReport/setSelectedYear", Json{{"selectedYear", 2024.5}}, "expected a whole number"},
      {"annualReport/setComparisonEnabled", Json{{"comparisonEnabled", "yes"}},
       "expected true or false"},
      {"annualReport/generateAiSummary", Json{{"force", true}}, "unknown field"},
  };
  const Json before = state();
  for (const Case& c : cases) {
    const Answer answer = run(c.op, c.args);
    ASSERT_FALSE(answer.ok) << c.op << " " << c.args.dump();
    EXPECT_NE(answer.value.get<std::string>().find(c.reason), std::string::npos)
        << c.op << ": " << answer.value.dump();
  }
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace kesto
