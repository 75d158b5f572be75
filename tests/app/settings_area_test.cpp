#include "app/settings_area.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/app/settings_fixture.h"

namespace kesto {
namespace {

using fixtures::Answer;

class SettingsAreaTest : public fixtures::SettingsCoreTest {
 protected:
  void SetUp() override { startCore(); }
  Json state() { return settingsState(); }
};

TEST_F(SettingsAreaTest, SavingAModelWritesItAndItsMirrorAndNothingElse) {
  const Answer saved = run("settings/save", Json{{"model", "m"}});
  ASSERT_TRUE(saved.ok) << saved.value.dump();
  EXPECT_EQ(Json::parse(settingsFile()), (Json{{"model", "m"}}));
  EXPECT_EQ(databaseSettings(), Json::array({Json{{"key", "llm_model"}, {"value", "m"}}}));
  EXPECT_EQ(state()["model"], "claude-sonnet-5");  // the page sets the state with setModel
  EXPECT_EQ(state()["isSaving"], false);
}

TEST_F(SettingsAreaTest, StartUpLoadsAndLoadTakesTheFileIntoTheState) {
  EXPECT_EQ(state()["isLoading"], false);  // start-up ran "settings/load"
  EXPECT_EQ(state()["apiKeyState"], (Json{{"status", "NotConfigured"}, {"errorMessage", nullptr}}));
  ASSERT_TRUE(run("settings/save", Json{{"baseCurrency", "GBP"}, {"incomeBracket", "40k_75k"}}).ok);

  const Answer loaded = run("settings/load");
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.value["baseCurrency"], "GBP");
  EXPECT_EQ(loaded.value["apiKeyState"]["status"], "NotConfigured");
  const Json s = state();
  EXPECT_EQ(s["isLoading"], false);
  EXPECT_EQ(s["incomeBracket"], "40k_75k");
  EXPECT_EQ(s["householdSize"], "2");
  EXPECT_EQ(s["availableModels"], Json::array());
}

TEST_F(SettingsAreaTest, SettersReplaceOneFieldAndRefuseWhatDoesNotFit) {
  ASSERT_TRUE(run("settings/setProvider", Json{{"provider", "openai"}}).ok);
  ASSERT_TRUE(run("settings/setIncomeBracket", Json{{"incomeBracket", nullptr}}).ok);
  ASSERT_TRUE(run("settings/setExcludeCreditCardPaymentsOnImport",
                  Json{{"excludeCreditCardPaymentsOnImport", false}})
                  .ok);
  ASSERT_TRUE(run("settings/setApiKeyState",
                  Json{{"apiKeyState", {{"status", "Invalid"}, {"errorMessage", "HTTP 401"}}}})
                  .ok);
  const Json s = state();
  EXPECT_EQ(s["provider"], "openai");
  EXPECT_EQ(s["excludeCreditCardPaymentsOnImport"], false);
  EXPECT_EQ(s["apiKeyState"]["errorMessage"], "HTTP 401");

  EXPECT_FALSE(run("settings/setProvider", Json{{"provider", "x"}}).ok);
  EXPECT_FALSE(run("settings/setModel", Json{{"model", nullptr}}).ok);
  EXPECT_FALSE(run("settings/setApiKeyState", Json{{"apiKeyState", {{"status", "Bad"}}}}).ok);
  EXPECT_FALSE(run("settings/save", Json{{"apiKey", 42}}).ok);
  EXPECT_EQ(state()["isSaving"], false);
}

// A setting left out of a save stays as stored; only the income bracket may be set to null.
TEST_F(SettingsAreaTest, ASaveWritesWhatItCarriesAndANullIncomeBracket) {
  ASSERT_TRUE(
      run("settings/save", Json{{"incomeBracket", "40k_75k"}, {"householdSize", "3_4"}}).ok);
  ASSERT_TRUE(run("settings/save", Json{{"model", "m"}, {"householdSize", nullptr}}).ok);
  EXPECT_EQ(Json::parse(settingsFile()),
            (Json{{"incomeBracket", "40k_75k"}, {"householdSize", "3_4"}, {"model", "m"}}));
  ASSERT_TRUE(run("settings/save", Json{{"incomeBracket", nullptr}}).ok);
  EXPECT_EQ(Json::parse(settingsFile())["incomeBracket"], nullptr);
  EXPECT_EQ(run("settings/load").value["householdSize"], "3_4");
}

// Arguments are read strictly, and no refusal repeats what was sent: a key never reaches an
// error text.
TEST_F(SettingsAreaTest, ArgumentsAreReadStrictlyWithoutEchoingTheKey) {
  const std::string key = "sk-ant-secret-0123456789";
  struct Case {
    const char* op;
    Json args;
    const char* error;
  };
  const Case cases[] = {
      {"settings/save", Json{{"apikey", key}},
       "Bad argument \"apikey\" for settings/save: unknown field"},
      {"settings/save", Json{{"provider", key}},
       "Bad argument \"provider\" for settings/save: expected one of \"anthropic\", \"openai\""},
      {"settings/testApiKey", Json{{"apiKey", key}, {"remember", true}},
       "Bad argument \"remember\" for settings/testApiKey: unknown field"},
      {"settings/setHouseholdSize", Json{{"householdSize", 2}},
       "Bad argument \"householdSize\" for settings/setHouseholdSize: expected one of \"1\", "
       "\"2\", \"3_4\", \"5_plus\""},
      {"settings/loadModels", Json{{"forceRefresh", "yes"}},
       "Bad argument \"forceRefresh\" for settings/loadModels: expected true or false"},
      {"settings/loadDatabaseStats", Json{{"fresh", true}},
       "Bad argument \"fresh\" for settings/loadDatabaseStats: unknown field"},
  };
  for (const Case& c : cases) {
    const Answer answer = run(c.op, c.args);
    EXPECT_FALSE(answer.ok) << c.op;
    EXPECT_EQ(answer.value, c.error);
  }
  EXPECT_EQ(storedKey(), "");
  EXPECT_FALSE(std::filesystem::exists(tmp / "data" / "settings.json"));
  EXPECT_FALSE(logs.has(key));
  EXPECT_EQ(state()["apiKeyState"]["status"], "NotConfigured");
}

// Conversions into a code outside the offered list fail: no way of storing one is open.
TEST_F(SettingsAreaTest, ABaseCurrencyThatIsNotOfferedIsRefusedAndNothingIsWritten) {
  for (const char* code : {"", "eur", "XYZ", "EUR ", "US"}) {
    EXPECT_FALSE(run("settings/save", Json{{"baseCurrency", code}, {"model", "m"}}).ok) << code;
    EXPECT_FALSE(run("settings/setBaseCurrency", Json{{"baseCurrency", code}}).ok) << code;
    EXPECT_FALSE(run("settings/changeBaseCurrency", Json{{"baseCurrency", code}}).ok) << code;
  }
  EXPECT_EQ(state()["baseCurrency"], "USD");
  EXPECT_FALSE(std::filesystem::exists(tmp / "data" / "settings.json"));
  EXPECT_EQ(databaseSettings(), Json::array());
  ASSERT_TRUE(run("settings/save", Json{{"baseCurrency", "EUR"}}).ok);
  EXPECT_EQ(Json::parse(settingsFile()), (Json{{"baseCurrency", "EUR"}}));
}

// A file edited by hand (or cut short) holding an unknown code: the next start keeps the last
// valid base currency, in the file, the database and the state, and says why in the log.
TEST_F(SettingsAreaTest, StartUpReplacesAStoredBaseCurrencyThatIsNotOffered) {
  ASSERT_TRUE(run("settings/changeBaseCurrency", Json{{"baseCurrency", "GBP"}}).ok);
  core.reset();
  { std::ofstream(tmp / "data" / "settings.json") << R"({"baseCurrency": "gbp"})"; }
  startCore();
  EXPECT_EQ(state()["baseCurrency"], "GBP");
  EXPECT_EQ(Json::parse(settingsFile())["baseCurrency"], "GBP");
  EXPECT_EQ(databaseSettings(), Json::array({Json{{"key", "base_currency"}, {"value", "GBP"}}}));
  EXPECT_TRUE(logs.has("\"gbp\" is not an offered currency"));

  core.reset();
  std::filesystem::remove(tmp / "data" / "kesto.db");
  { std::ofstream(tmp / "data" / "settings.json") << R"({"baseCurrency": ""})"; }
  startCore();
  EXPECT_EQ(state()["baseCurrency"], "USD");
  EXPECT_EQ(Json::parse(settingsFile())["baseCurrency"], "USD");
}

}  // namespace
}  // namespace kesto
