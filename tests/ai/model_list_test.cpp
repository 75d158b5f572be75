#include "ai/model_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ai/anthropic_client.h"
#include "common/error.h"
#include "storage/cache_store.h"
#include "tests/support/fake_anthropic.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

using fixtures::FakeAnthropic;

constexpr const char* kKey = "sk-ant-models";
constexpr int64_t kHourMs = 3600 * 1000;

std::string errorText(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

std::vector<std::string> ids(const std::vector<ModelOption>& models) {
  std::vector<std::string> out;
  for (const ModelOption& m : models) out.push_back(m.id);
  return out;
}

class ListModelsTest : public ::testing::Test {
 protected:
  FakeAnthropic fake;
};

TEST_F(ListModelsTest, JoinsThreePagesAndSortsNewestFirstKeepingTies) {
  fake.setModels({FakeAnthropic::model("m-2024a", "A", "2024-05-01T00:00:00Z"),
                  FakeAnthropic::model("m-2025", "B", "2025-02-01T00:00:00Z"),
                  FakeAnthropic::model("m-tie-1", "C", "2024-09-09T00:00:00Z"),
                  FakeAnthropic::model("m-tie-2", "D", "2024-09-09T00:00:00Z"),
                  FakeAnthropic::model("m-2023", "E", "2023-01-01T00:00:00Z"),
                  FakeAnthropic::model("m-2026", "F", "2026-01-01T00:00:00Z")},
                 2);
  const std::vector<ModelOption> models = listModels(fake.baseUrl(), kKey);
  EXPECT_EQ(ids(models), (std::vector<std::string>{"m-2026", "m-2025", "m-tie-1", "m-tie-2",
                                                   "m-2024a", "m-2023"}));

  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/v1/models?limit=1000");
  EXPECT_EQ(requests[1].query("after_id"), "m-2025");
  EXPECT_EQ(requests[2].query("after_id"), "m-tie-2");
  for (const auto& r : requests) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.query("limit"), "1000");
    EXPECT_EQ(r.header("x-api-key"), kKey);
    EXPECT_EQ(r.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(r.header("anthropic-dangerous-direct-browser-access"), "true");
    EXPECT_FALSE(r.header("Content-Type"));
  }
}

TEST_F(ListModelsTest, EncodesTheCursorInTheQuery) {
  fake.setModels({FakeAnthropic::model("a&b=c d", "X", "2025-01-01T00:00:00Z"),
                  FakeAnthropic::model("next", "Y", "2024-01-01T00:00:00Z")},
                 1);
  EXPECT_EQ(ids(listModels(fake.baseUrl(), kKey)), (std::vector<std::string>{"a&b=c d", "next"}));
  EXPECT_EQ(fake.requests().at(1).query("after_id"), "a&b=c d");
}

TEST_F(ListModelsTest, LabelsWithTheDisplayNameOrTheIdAndMarksTheDefault) {
  fake.setModels({FakeAnthropic::model("claude-sonnet-5", "Claude Sonnet 5", "2025-09-01"),
                  FakeAnthropic::model("claude-unnamed", "", "2025-08-01")});
  const std::vector<ModelOption> models = listModels(fake.baseUrl(), kKey);
  EXPECT_EQ(models, (std::vector<ModelOption>{{"claude-sonnet-5", "Claude Sonnet 5", "", true},
                                              {"claude-unnamed", "claude-unnamed", "", false}}));
}

TEST_F(ListModelsTest, KeepsOnlyStructuredOutputModelsWhenTheServiceReportsCapabilities) {
  fake.setModels({FakeAnthropic::model("yes", "Yes", "2025-05-01", true),
                  FakeAnthropic::model("no", "No", "2025-04-01", false),
                  FakeAnthropic::model("text-true", "Text", "2025-03-01", "true"),
                  FakeAnthropic::model("unknown", "Unknown", "2025-02-01")});
  fixtures::LogCapture log;
  EXPECT_EQ(ids(listModels(fake.baseUrl(), kKey)), std::vector<std::string>{"yes"});
  EXPECT_FALSE(log.has("structured-output capability"));
}

TEST_F(ListModelsTest, KeepsAllModelsAndWarnsWithoutCapabilityData) {
  fake.setModels({FakeAnthropic::model("old", "Old", "2024-01-01"),
                  FakeAnthropic::model("new", "New", "2025-01-01")});
  fixtures::LogCapture log;
  EXPECT_EQ(ids(listModels(fake.baseUrl(), kKey)), (std::vector<std::string>{"new", "old"}));
  EXPECT_TRUE(
      log.has("[LLM] Models endpoint reported no structured-output capability data — "
              "showing all models"));
}

TEST_F(ListModelsTest, Failures) {
  EXPECT_EQ(errorText([&] { listModels(fake.baseUrl(), ""); }), "NO_API_KEY");
  EXPECT_EQ(fake.requestCount(), 0u);

  fake.setModelsReply(FakeAnthropic::apiError(401, "invalid x-api-key"));
  EXPECT_EQ(errorText([&] { listModels(fake.baseUrl(), kKey); }),
            "Anthropic models API error (401)");
  fake.setModelsReply(FakeAnthropic::plain(200, "not json"));
  EXPECT_NE(errorText([&] { listModels(fake.baseUrl(), kKey); }), "(no error)");

  fake.stop();
  EXPECT_EQ(errorText([&] { listModels(fake.baseUrl(), kKey); }), "NETWORK_ERROR");
}

class CachedModelsTest : public ::testing::Test {
 protected:
  CachedModelsTest() : stores(dir.path()), clock(1'700'000'000'000) {
    fake.setModels({FakeAnthropic::model("fresh", "Fresh", "2025-01-01")});
  }
  std::vector<ModelOption> load(bool force, const std::string& key = kKey) {
    return listModelsCached(stores, clock, fake.baseUrl(), key, force);
  }
  void cache(const std::string& id) {
    writeCacheEntry(stores, clock, kCacheKeyAnthropicModels,
                    modelOptionsToJson({{id, id, "", false}}));
  }

  fixtures::TempDir dir;
  KeyValueStores stores;
  FixedClock clock;
  FakeAnthropic fake;
};

TEST_F(CachedModelsTest, WithoutAKeyReadsAndSendsNothing) {
  cache("cached");
  EXPECT_TRUE(load(false, "").empty());
  EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(CachedModelsTest, FetchesOnceAndServesTheCacheForADay) {
  EXPECT_EQ(ids(load(false)), std::vector<std::string>{"fresh"});
  clock.advance(24 * kHourMs - 1);
  EXPECT_EQ(ids(load(false)), std::vector<std::string>{"fresh"});
  EXPECT_EQ(fake.requestCount(), 1u);

  const auto entry = readCacheEntry(stores, kCacheKeyAnthropicModels);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->value, modelOptionsToJson({{"fresh", "Fresh", "", false}}));

  clock.advance(1);  // exactly one day old: fetched again
  load(false);
  EXPECT_EQ(fake.requestCount(), 2u);
}

TEST_F(CachedModelsTest, ForcedRefreshFetchesEvenWithAFreshEntry) {
  cache("cached");
  EXPECT_EQ(ids(load(true)), std::vector<std::string>{"fresh"});
  EXPECT_EQ(fake.requestCount(), 1u);
}

TEST_F(CachedModelsTest, AFailedFetchFallsBackToAStaleEntryElseFails) {
  fake.setModelsReply(FakeAnthropic::plain(503, "down"));
  EXPECT_EQ(errorText([&] { load(false); }), "Anthropic models API error (503)");

  cache("stale");
  clock.advance(30 * 24 * kHourMs);
  EXPECT_EQ(ids(load(true)), std::vector<std::string>{"stale"});
}

TEST_F(CachedModelsTest, ADamagedEntryIsFetchedAgain) {
  writeCacheEntry(stores, clock, kCacheKeyAnthropicModels, Json{{"not", "a list"}});
  EXPECT_EQ(ids(load(false)), std::vector<std::string>{"fresh"});
  EXPECT_EQ(fake.requestCount(), 1u);
}

TEST(ModelChoice, OffersFetchedThenBuiltInModelsPlusTheSelectedOne) {
  const std::vector<ModelOption> fetched = {{"a", "A", "", false}};
  EXPECT_EQ(offeredModels(fetched, false, "zzz"), fetched);
  EXPECT_EQ(offeredModels({}, true, "claude-sonnet-5"), builtInModels());
  EXPECT_EQ(ids(offeredModels({}, true, "custom")),
            (std::vector<std::string>{"claude-sonnet-5", "claude-haiku-4-5-20251001", "custom"}));
  EXPECT_EQ(offeredModels({}, false, "custom"),
            (std::vector<ModelOption>{{"custom", "custom", "", false}}));
  EXPECT_TRUE(offeredModels({}, false, "").empty());
}

TEST(ModelChoice, SwitchesToTheDefaultElseTheNewestModel) {
  const std::vector<ModelOption> withDefault = {{"new", "New", "", false},
                                                {"claude-sonnet-5", "Claude Sonnet 5", "", true}};
  EXPECT_FALSE(automaticModelSwitch({}, "gone"));
  EXPECT_FALSE(automaticModelSwitch(withDefault, "new"));
  EXPECT_EQ(automaticModelSwitch(withDefault, "gone")->id, "claude-sonnet-5");
  EXPECT_EQ(
      automaticModelSwitch({{"new", "New", "", false}, {"old", "Old", "", false}}, "gone")->id,
      "new");
  EXPECT_EQ(modelSwitchedMessage({"new", "New Model", "", false}),
            "Your selected model can't import statements, so it was switched to New Model.");
}

}  // namespace
}  // namespace kesto
