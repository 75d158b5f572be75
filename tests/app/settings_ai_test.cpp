// The AI half of the `settings` area: the key's storage and test, the model list and the
// model choice, against a stand-in for the Messages API.
#include <gtest/gtest.h>

#include <algorithm>

#include "ai/credential_store.h"
#include "common/error.h"
#include "common/ids.h"
#include "tests/app/settings_fixture.h"
#include "tests/support/fake_anthropic.h"

namespace kesto {
namespace {

using fixtures::Answer;
using fixtures::FakeAnthropic;

constexpr const char* kGoodKey = "sk-ant-good-0123456789";

std::vector<std::string> ids(const Json& models) {
  std::vector<std::string> out;
  for (const Json& m : models) out.push_back(m["id"].get<std::string>());
  return out;
}

class SettingsAiTest : public fixtures::SettingsCoreTest {
 protected:
  void SetUp() override {
    anthropicBaseUrl = fake.baseUrl();
    fake.setValidKey(kGoodKey);
    fake.setModels(
        {FakeAnthropic::model("claude-haiku-4-5-20251001", "Claude Haiku 4.5",
                              "2025-10-01T00:00:00Z", true),
         FakeAnthropic::model("claude-no-schema", "No Schema", "2026-02-01T00:00:00Z", false),
         FakeAnthropic::model("claude-sonnet-5", "Claude Sonnet 5", "2026-01-01T00:00:00Z", true)});
    startCore();
  }
  void TearDown() override { core.reset(); }  // nothing may still talk to the fake

  size_t modelRequests() {
    size_t count = 0;
    for (const auto& r : fake.requests()) count += r.path == "/v1/models" ? 1 : 0;
    return count;
  }

  FakeAnthropic fake;
};

TEST_F(SettingsAiTest, AValidKeyIsStoredTestedAndListsTheModelsWithoutLeaking) {
  ASSERT_TRUE(run("settings/save", Json{{"apiKey", kGoodKey}}).ok);
  const Answer tested = run("settings/testApiKey", Json{{"apiKey", kGoodKey}});
  ASSERT_TRUE(tested.ok) << tested.value.dump();
  EXPECT_EQ(settingsState()["apiKeyState"], (Json{{"status", "Valid"}, {"errorMessage", nullptr}}));

  const Answer models = run("settings/loadModels", Json{{"forceRefresh", true}});
  ASSERT_TRUE(models.ok) << models.value.dump();
  const std::vector<std::string> expected{"claude-sonnet-5", "claude-haiku-4-5-20251001"};
  EXPECT_EQ(ids(models.value), expected);
  const Json state = settingsState();
  EXPECT_EQ(ids(state["availableModels"]), expected);
  EXPECT_EQ(ids(state["offeredModels"]), expected);
  EXPECT_EQ(state["isLoadingModels"], false);
  EXPECT_EQ(state["model"], "claude-sonnet-5");
  EXPECT_TRUE(toastTexts("info").empty());  // the selected model is offered: no switch

  const auto requests = fake.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().header("x-api-key"), kGoodKey);
  EXPECT_EQ(Json::parse(requests.front().body)["model"], "claude-haiku-4-5-20251001");
  EXPECT_EQ(requests.back().header("x-api-key"), kGoodKey);

  // The key reaches the page only as the answer of "settings/loadApiKey".
  EXPECT_EQ(storedKey(), kGoodKey);
  EXPECT_EQ(core->call([this] { return core->state().all(); }).dump().find(kGoodKey),
            std::string::npos);
  EXPECT_EQ(filesHolding(kGoodKey), std::vector<std::string>{});
  EXPECT_FALSE(logs.has(kGoodKey));
  EXPECT_NE(databaseSettings().dump().find(R"({"key":"llm_api_key","value":""})"),
            std::string::npos);
}

TEST_F(SettingsAiTest, AnInvalidKeyShowsTheServicesMessage) {
  struct Case {
    std::string key;
    std::optional<FakeAnthropic::Reply> reply;
    std::string message;
  };
  const Case cases[] = {
      {"sk-ant-wrong", std::nullopt, "invalid x-api-key"},
      {kGoodKey, FakeAnthropic::plain(500, "<html>upstream broke</html>"), "HTTP 500"},
      {kGoodKey, FakeAnthropic::apiError(429, "rate limited"), "rate limited"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.reply) fake.setMessageReply(*c.reply);
    const Answer tested = run("settings/testApiKey", Json{{"apiKey", c.key}});
    EXPECT_FALSE(tested.ok);
    EXPECT_EQ(tested.value, c.message);
    EXPECT_EQ(settingsState()["apiKeyState"],
              (Json{{"status", "Invalid"}, {"errorMessage", c.message}}));
  }
  // The test is of the key it was given: nothing was stored.
  EXPECT_EQ(storedKey(), "");

  // An unreachable service is an invalid key too, with the network failure's reason.
  fake.stop();
  const Answer unreachable = run("settings/testApiKey", Json{{"apiKey", kGoodKey}});
  EXPECT_FALSE(unreachable.ok);
  EXPECT_EQ(settingsState()["apiKeyState"]["status"], "Invalid");
  EXPECT_FALSE(settingsState()["apiKeyState"]["errorMessage"].get<std::string>().empty());
}

TEST_F(SettingsAiTest, AModelTheListLacksIsSwitchedSavedAndAnnounced) {
  ASSERT_TRUE(run("settings/save", Json{{"apiKey", kGoodKey}}).ok);
  struct Case {
    std::string selected;
    std::vector<Json> models;
    std::optional<std::string> switchedTo;
    std::string label;
  };
  const Json newest = FakeAnthropic::model("claude-new", "Claude New", "2027-01-01T00:00:00Z");
  const Json sonnet = FakeAnthropic::model("claude-sonnet-5", "Claude Sonnet 5", "2026-01-01");
  const Json other = FakeAnthropic::model("claude-other", "", "2025-01-01T00:00:00Z");
  const Case cases[] = {
      // The default model when the list has it, even when it is not the newest.
      {"claude-retired", {other, sonnet, newest}, "claude-sonnet-5", "Claude Sonnet 5"},
      // Else the newest; a blank display name labels the model with its id.
      {"claude-sonnet-5", {other}, "claude-other", "claude-other"},
      {"claude-sonnet-5", {newest, other}, "claude-new", "Claude New"},
      // A selected model that is in the list stays.
      {"claude-other", {newest, other}, std::nullopt, ""},
  };
  size_t toastsSoFar = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected + " among " + std::to_string(c.models.size()));
    ASSERT_TRUE(run("settings/setModel", Json{{"model", c.selected}}).ok);
    ASSERT_TRUE(run("settings/save", Json{{"model", c.selected}}).ok);
    fake.setModels(c.models);
    ASSERT_TRUE(run("settings/loadModels", Json{{"forceRefresh", true}}).ok);

    const std::string expected = c.switchedTo.value_or(c.selected);
    EXPECT_EQ(settingsState()["model"], expected);
    EXPECT_EQ(Json::parse(settingsFile())["model"], expected);
    EXPECT_NE(databaseSettings().dump().find(R"({"key":"llm_model","value":")" + expected),
              std::string::npos);
    // Toasts expire on their own, so the count may only fall between cases.
    const std::vector<std::string> infos = toastTexts("info");
    if (c.switchedTo) {
      EXPECT_EQ(std::count(infos.begin(), infos.end(),
                           "Your selected model can't import statements, so it was switched to " +
                               c.label + "."),
                1);
    } else {
      EXPECT_LE(infos.size(), toastsSoFar);
    }
    toastsSoFar = infos.size();
  }
}

TEST_F(SettingsAiTest, TheModelListComesFromTheCacheAndStaysOnFailure) {
  // No key: an empty list, and nothing asked.
  const Answer none = run("settings/loadModels", Json{{"forceRefresh", true}});
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.value, Json::array());
  EXPECT_EQ(fake.requestCount(), 0u);
  // No key and no list: only the selected model is offered, not the built-in list.
  EXPECT_EQ(ids(settingsState()["offeredModels"]), std::vector<std::string>{"claude-sonnet-5"});

  ASSERT_TRUE(run("settings/save", Json{{"apiKey", kGoodKey}}).ok);
  ASSERT_TRUE(run("settings/loadModels", Json{{"forceRefresh", false}}).ok);
  ASSERT_TRUE(run("settings/loadModels", Json{{"forceRefresh", false}}).ok);
  EXPECT_EQ(modelRequests(), 1u);  // the second came from the cache

  fake.setModelsReply(FakeAnthropic::plain(503, "down"));
  const Answer stale = run("settings/loadModels", Json{{"forceRefresh", true}});
  ASSERT_TRUE(stale.ok) << stale.value.dump();
  EXPECT_EQ(modelRequests(), 2u);
  EXPECT_EQ(ids(stale.value),
            (std::vector<std::string>{"claude-sonnet-5", "claude-haiku-4-5-20251001"}));
  EXPECT_EQ(settingsState()["isLoadingModels"], false);
}

TEST_F(SettingsAiTest, ClearingTheKeyIsNeverOvertakenByTheSaveBeforeIt) {
  // Two saves sent together, as leaving the field and clearing it quickly would.
  std::future<Answer> save = begin("settings/save", Json{{"apiKey", kGoodKey}});
  std::future<Answer> clear = begin("settings/save", Json{{"apiKey", ""}});
  EXPECT_TRUE(save.get().ok);
  EXPECT_TRUE(clear.get().ok);
  EXPECT_EQ(storedKey(), "");

  ASSERT_TRUE(run("settings/save", Json{{"apiKey", kGoodKey}}).ok);
  const Answer loaded = run("settings/load");
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.value["apiKeyState"]["status"], "Valid");  // stored, not tested
  EXPECT_EQ(fake.requestCount(), 0u);
  ASSERT_TRUE(run("settings/save", Json{{"apiKey", ""}}).ok);
  EXPECT_EQ(run("settings/load").value["apiKeyState"]["status"], "NotConfigured");
}

// A keyring that cannot be reached, as on a desktop without a Secret Service.
class UnreachableKeyring final : public CredentialStore {
 public:
  std::optional<std::string> read() override { throw Error("The name is not activatable"); }
  void write(const std::string&) override { throw Error("The name is not activatable"); }
  void erase() override { throw Error("The name is not activatable"); }
};

TEST_F(SettingsAiTest, WithoutAKeyringTheKeyLastsTheRunAndTheUserIsToldOnce) {
  startCore(std::make_unique<UnreachableKeyring>());
  ASSERT_TRUE(run("settings/save", Json{{"apiKey", "sk-ant-first"}}).ok);
  ASSERT_TRUE(run("settings/save", Json{{"apiKey", kGoodKey}}).ok);
  EXPECT_EQ(toastTexts("warning"),
            std::vector<std::string>{"No system keyring could be reached, so your API key will "
                                     "not be remembered after Kesto quits."});
  EXPECT_EQ(storedKey(), kGoodKey);
  EXPECT_EQ(run("settings/load").value["apiKeyState"]["status"], "Valid");
  EXPECT_EQ(filesHolding("sk-ant-first"), std::vector<std::string>{});
  EXPECT_EQ(filesHolding(kGoodKey), std::vector<std::string>{});
  EXPECT_FALSE(logs.has(kGoodKey));
}

// Needs a reachable, unlocked Secret Service (scripts/test starts one); each run uses an item
// of its own, so a user's real key is never touched.
class SettingsKeyringTest : public fixtures::SettingsCoreTest {
 protected:
  ~SettingsKeyringTest() override {
    core.reset();
    try {
      SecretServiceCredentialStore(account).erase();
    } catch (const std::exception&) {
      // Nothing to tidy when the service was never reachable; the test has failed already.
    }
  }
  const std::string account = "kesto-test-" + randomHex(8);
};

TEST_F(SettingsKeyringTest, TheKeySurvivesARestartThroughTheKeyringAndNoFileHoldsIt) {
  startCore(std::make_unique<SecretServiceCredentialStore>(account));
  ASSERT_TRUE(run("settings/save", Json{{"apiKey", kGoodKey}}).ok);
  EXPECT_TRUE(toastTexts("warning").empty());

  startCore(std::make_unique<SecretServiceCredentialStore>(account));
  EXPECT_EQ(settingsState()["apiKeyState"], (Json{{"status", "Valid"}, {"errorMessage", nullptr}}));
  EXPECT_EQ(storedKey(), kGoodKey);
  EXPECT_EQ(filesHolding(kGoodKey), std::vector<std::string>{});
  EXPECT_FALSE(logs.has(kGoodKey));

  ASSERT_TRUE(run("settings/save", Json{{"apiKey", ""}}).ok);
  startCore(std::make_unique<SecretServiceCredentialStore>(account));
  EXPECT_EQ(settingsState()["apiKeyState"]["status"], "NotConfigured");
  EXPECT_EQ(storedKey(), "");
}

}  // namespace
}  // namespace kesto
