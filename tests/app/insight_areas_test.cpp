// The areas of the insight engines, reached through their operations only.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "common/feature_flags.h"
#include "storage/transaction_store.h"
#include "tests/app/settings_fixture.h"
#include "tests/support/fake_anthropic.h"

namespace kesto {
namespace {

using fixtures::Answer;
using fixtures::FakeAnthropic;

constexpr const char* kKey = "sk-ant-insights-0123456789";

class InsightAreasTest : public fixtures::SettingsCoreTest {
 protected:
  void SetUp() override {
    anthropicBaseUrl = fake.baseUrl();
    fake.setMessageReply(FakeAnthropic::text("Spending was steady."));
    startCore();
    core->call([this] {
      Transaction t;
      int n = 0;
      for (const auto& [date, amount] : std::vector<std::pair<std::string, double>>{
               {"2026-02-03", -80}, {"2026-03-04", -120}, {"2025-05-06", -40}}) {
        t.id = "t" + std::to_string(++n);
        t.date = date;
        t.amount = amount;
        t.category = "dining";
        t.merchant = t.merchantNormalized = "Cafe";
        insertTransaction(core->database(), t);
      }
      return Json(nullptr);
    });
  }
  void TearDown() override { core.reset(); }

  std::vector<Json> messageBodies() {
    std::vector<Json> bodies;
    for (const auto& r : fake.requests()) {
      if (r.path == "/v1/messages") bodies.push_back(Json::parse(r.body));
    }
    return bodies;
  }
  void loadDigest(const std::string& month) {
    ASSERT_TRUE(run("digest/setDigestSelectedMonth", Json{{"selectedMonth", month}}).ok);
    ASSERT_TRUE(run("digest/load", Json{{"month", month}}).ok);
  }

  FakeAnthropic fake;
};

TEST_F(InsightAreasTest, AreasStartEmpty) {
  EXPECT_EQ(area("anomaly"), (Json{{"anomalies", Json::array()},
                                   {"isLoading", false},
                                   {"unreadCount", 0},
                                   {"lastDetectionRun", nullptr}}));
  EXPECT_EQ(area("digest")["selectedMonth"], "");
  EXPECT_EQ(area("digest")["viewMode"], "monthly");
  EXPECT_TRUE(area("digest")["digest"].is_null());
  EXPECT_EQ(area("budget")["viewMode"], "progress");
  EXPECT_TRUE(area("velocity")["forecast"].is_null());
  const Json annual = area("annualReport");
  EXPECT_EQ(annual["availableYears"], Json::array());
  EXPECT_FALSE(annual["comparisonEnabled"]);
}

TEST_F(InsightAreasTest, DigestLoadForAMonthNoLongerSelectedIsDropped) {
  ASSERT_TRUE(run("digest/setDigestSelectedMonth", Json{{"selectedMonth", "2026-02"}}).ok);
  auto load = begin("digest/load", Json{{"month", "2026-02"}});
  auto choose = begin("digest/setDigestSelectedMonth", Json{{"selectedMonth", "2026-03"}});
  const Answer loaded = load.get();
  ASSERT_TRUE(choose.get().ok);
  ASSERT_TRUE(loaded.ok) << loaded.value.dump();
  EXPECT_EQ(loaded.value["digest"]["totalExpenses"], 80);  // answered…
  EXPECT_TRUE(area("digest")["digest"].is_null());         // …but not shown
  EXPECT_FALSE(area("digest")["isLoading"]);

  ASSERT_TRUE(run("digest/load", Json{{"month", "2026-03"}}).ok);
  EXPECT_EQ(area("digest")["digest"]["totalExpenses"], 120);
  EXPECT_FALSE(run("digest/load", Json{{"month", "March"}}).ok);
}

TEST_F(InsightAreasTest, InsightsAreAskedOnceAndRegeneratedOnRequest) {
  ASSERT_TRUE(run("settings/save", Json{{"apiKey", kKey}}).ok);
  loadDigest("2026-03");

  const Answer first = run("digest/generateInsights");
  ASSERT_TRUE(first.ok) << first.value.dump();
  EXPECT_EQ(first.value, "Spending was steady.");
  EXPECT_EQ(area("digest")["aiInsights"], "Spending was steady.");
  ASSERT_TRUE(run("digest/generateInsights").ok);
  ASSERT_EQ(messageBodies().size(), 1u);
  const Json body = messageBodies()[0];
  EXPECT_EQ(body["max_tokens"], 1024);
  EXPECT_EQ(body["model"], "claude-sonnet-5");
  EXPECT_FALSE(body.contains("thinking"));
  EXPECT_FALSE(body.contains("output_config"));
  EXPECT_EQ(Json::parse(body["messages"][0]["content"].get<std::string>())["totalExpenses"], 120);

  fake.setMessageReply(FakeAnthropic::text("A new take."));
  ASSERT_TRUE(run("digest/generateInsights", Json{{"forceRegenerate", true}}).ok);
  EXPECT_EQ(messageBodies().size(), 2u);
  EXPECT_EQ(area("digest")["aiInsights"], "A new take.");
  // A later load shows the stored commentary.
  loadDigest("2026-03");
  EXPECT_EQ(area("digest")["aiInsights"], "A new take.");
}

TEST_F(InsightAreasTest, InsightsFailWithoutKeyOrDigest) {
  const Answer noDigest = run("digest/generateInsights");
  EXPECT_FALSE(noDigest.ok);
  EXPECT_EQ(noDigest.value, "No digest data available");

  loadDigest("2026-03");
  const Answer noKey = run("digest/generateInsights");
  EXPECT_FALSE(noKey.ok);
  EXPECT_EQ(noKey.value, "NO_API_KEY");
  EXPECT_TRUE(area("digest")["aiInsights"].is_null());
  EXPECT_FALSE(area("digest")["isGeneratingInsights"]);
  EXPECT_TRUE(messageBodies().empty());
  const auto errors = toastTexts("error");
  EXPECT_NE(std::find(errors.begin(), errors.end(),
                      "Failed to generate AI insights. Check your API key and try again."),
            errors.end());
}

TEST_F(InsightAreasTest, AnnualReportLoadsAndAsksForASummaryEveryTime) {
  ASSERT_TRUE(run("annualReport/setSelectedYear", Json{{"selectedYear", 2025}}).ok);
  ASSERT_TRUE(run("annualReport/load", Json{{"year", 2025}}).ok);
  Json state = area("annualReport");
  EXPECT_EQ(state["report"]["totalExpenses"], 40);
  EXPECT_EQ(state["availableYears"], (Json{2026, 2025}));

  const Answer noKey = run("annualReport/generateAiSummary");
  EXPECT_EQ(noKey.value, "NO_API_KEY");
  const auto errors = toastTexts("error");
  EXPECT_NE(std::find(errors.begin(), errors.end(),
                      "Failed to generate AI summary. Check your API key and try again."),
            errors.end());

  ASSERT_TRUE(run("settings/save", Json{{"apiKey", kKey}}).ok);
  ASSERT_TRUE(run("annualReport/generateAiSummary").ok);
  ASSERT_TRUE(run("annualReport/generateAiSummary").ok);
  ASSERT_EQ(messageBodies().size(), 2u);
  EXPECT_EQ(messageBodies()[0]["max_tokens"], 512);
  EXPECT_EQ(area("annualReport")["aiSummary"], "Spending was steady.");
  ASSERT_TRUE(run("annualReport/load", Json{{"year", 2025}}).ok);
  EXPECT_EQ(area("annualReport")["report"]["aiSummary"], "Spending was steady.");

  ASSERT_TRUE(run("annualReport/loadComparison", Json{{"year", 2026}}).ok);
  EXPECT_EQ(area("annualReport")["comparisonReport"]["year"], 2025);
}

TEST_F(InsightAreasTest, AnomalyDetectionRunsOncePerDayUnlessForced) {
  const Answer first = run("anomaly/runDetection");
  ASSERT_TRUE(first.ok) << first.value.dump();
  EXPECT_TRUE(first.value["ran"]);
  EXPECT_TRUE(area("anomaly")["lastDetectionRun"].is_string());
  EXPECT_FALSE(run("anomaly/shouldRunDetection").value.get<bool>());
  EXPECT_FALSE(run("anomaly/runDetection").value["ran"]);
  EXPECT_TRUE(run("anomaly/runDetection", Json{{"force", true}}).value["ran"]);
}

TEST_F(InsightAreasTest, BudgetAndVelocityWithoutGoals) {
  ASSERT_TRUE(run("budget/load").ok);
  EXPECT_EQ(area("budget")["progress"], Json::array());
  ASSERT_TRUE(run("velocity/load", Json{{"month", "2026-03"}}).ok);
  EXPECT_EQ(area("velocity")["overallVelocity"]["currentSpend"], 120);
  EXPECT_EQ(area("velocity")["overallVelocity"]["pace"], "on-track");
  ASSERT_TRUE(run("velocity/loadForecast").ok);
  EXPECT_TRUE(area("velocity")["forecast"].is_object());
  EXPECT_FALSE(run("budget/setBudgetViewMode", Json{{"viewMode", "grid"}}).ok);
  ASSERT_TRUE(run("budget/setBudgetViewMode", Json{{"viewMode", "setup"}}).ok);
  EXPECT_EQ(area("budget")["viewMode"], "setup");
}

TEST_F(InsightAreasTest, BadArgumentsFailWithTheirReasonAndChangeNothing) {
  struct Case {
    const char* op;
    Json args;
    const char* reason;
  };
  const Case cases[] = {
      {"velocity/load", Json{{"month", "2026-3"}}, "must be a month"},
      {"budget/load", Json{{"month", "March"}}, "must be a month"},
      {"budget/checkAlerts", Json{{"month", 202603}}, "expected a string"},
      {"budget/setSelectedMonth", Json{{"selectedMonth", "2026-13"}}, "must be a month"},
      {"budget/setSelectedMonth", Json::object(), "missing"},
      {"anomaly/runDetection", Json{{"force", "yes"}}, "expected true or false"},
      {"anomaly/markAnomalyRead", Json{{"id", "a1"}, {"read", true}}, "unknown field"},
      {"digest/load", Json::object(), "missing"},
      {"digest/generateInsights", Json{{"forceRegenerate", 1}}, "expected true or false"},
      {"digest/setDigestViewMode", Json{{"viewMode", "weekly"}}, "expected one of"},
  };
  const Json budget = area("budget");
  const Json digest = area("digest");
  for (const Case& c : cases) {
    const Answer answer = run(c.op, c.args);
    EXPECT_FALSE(answer.ok) << c.op << " " << c.args.dump();
    EXPECT_NE(answer.value.dump().find(c.reason), std::string::npos)
        << c.op << ": " << answer.value.dump();
  }
  EXPECT_EQ(area("budget"), budget);
  EXPECT_EQ(area("digest"), digest);
  EXPECT_FALSE(area("anomaly")["isLoading"]);
}

// Only the transaction search is on, in the core and the page alike.
TEST(FeatureSwitches, OnlySearchIsOnAndTheSameListAsThePage) {
  std::vector<std::string> names;
  std::vector<std::string> values;
  for (const FeatureSwitch& s : kFeatureSwitches) {
    EXPECT_EQ(s.enabled, s.feature == Feature::TransactionSearch) << s.name;
    EXPECT_EQ(parseFeature(s.name), s.feature);
    names.push_back(std::string(s.name));
    values.push_back(s.enabled ? "true" : "false");
  }
  const auto page = std::filesystem::path(__FILE__).parent_path() / "../../ui/src/features.ts";
  const std::string text = fixtures::readFile(page);
  ASSERT_FALSE(text.empty()) << page;
  std::vector<std::string> pageNames;
  std::vector<std::string> pageValues;
  const std::regex entry(R"(\n\s*([A-Z_]+): (true|false),)");
  for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it) {
    pageNames.push_back((*it)[1]);
    pageValues.push_back((*it)[2]);
  }
  EXPECT_EQ(names, pageNames);
  EXPECT_EQ(values, pageValues);
}

}  // namespace
}  // namespace kesto
