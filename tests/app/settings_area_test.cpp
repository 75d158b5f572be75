#include "app/settings_area.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>

#include "app/app_core.h"
#include "storage/database_service.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

struct Answer {
  bool ok = false;
  Json value;
};

class SettingsAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Config config;
    config.dataDir = tmp / "data";
    core = std::make_unique<AppCore>(config, HostServices{});
    core->start();
  }

  Answer run(const std::string& op, Json args = Json::object()) {
    std::promise<Answer> answer;
    core->invoke(op, std::move(args), Completion([&](bool ok, Json value) {
                   answer.set_value({ok, std::move(value)});
                 }));
    return answer.get_future().get();
  }
  Json state() {
    return core->call([this] { return core->state().area("settings"); });
  }
  std::string settingsFile() {
    std::ifstream in(tmp / "data" / "settings.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  Json databaseSettings() {
    return core->call([this] {
      return Json(core->database().getDatabase().select("SELECT key, value FROM settings"));
    });
  }

  fixtures::TempDir tmp;
  std::unique_ptr<AppCore> core;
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
  // Nothing stores a key yet, so saving one must not claim success.
  EXPECT_FALSE(run("settings/save", Json{{"apiKey", "sk-ant-1"}}).ok);
  EXPECT_TRUE(run("settings/save", Json{{"apiKey", ""}}).ok);
  EXPECT_EQ(state()["isSaving"], false);
}

}  // namespace
}  // namespace kesto
