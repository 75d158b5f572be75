#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ai/llm_types.h"
#include "app/operations.h"
#include "common/json.h"
#include "storage/settings_store.h"

namespace kesto {

class AppCore;

// Whether a usable API key is configured: "NotConfigured", "Testing", "Valid" or "Invalid".
struct ApiKeyState {
  std::string status = "NotConfigured";
  std::optional<std::string> errorMessage;
  Json toJson() const;
};

// The `settings` area: the user's settings as the pages show them, the API key's status and
// the model list. Operations:
//  - "settings/load", "settings/save" (the key half goes to the credential store);
//  - "settings/loadApiKey": the stored key, for the key field only (never in the state);
//  - "settings/loadModels" { forceRefresh }, "settings/testApiKey" { apiKey };
//  - one plain setter per field ("settings/setProvider", …, each taking { <field>: value }).
// The snapshot also carries `offeredModels`, the models the model drop-down shows.
class SettingsArea {
 public:
  explicit SettingsArea(AppCore& core);

  void registerAll();
  Json toJson() const;
  const Settings& settings() const { return settings_; }
  const ApiKeyState& apiKeyState() const { return apiKeyState_; }

 private:
  // Runs on a worker and gives back what to do next on the app thread.
  using AppThreadStep = std::function<void()>;
  using KeyJob = std::function<AppThreadStep()>;

  void registerOperations();
  void addSetter(const std::string& field);
  void load(Completion done);
  void save(const Json& payload, Completion done);
  void loadModels(bool forceRefresh, Completion done);
  void runKeyTest(const std::string& key, Completion done);

  // The keyring is reached through blocking calls: they run on a worker, one after the
  // other in the order asked, so a clear can never overtake the save before it.
  void runKeyJob(KeyJob job);
  void startNextKeyJob();

  // When a fetched list lacks the selected model, switches to another, saves it and tells
  // the user.
  void applyAutomaticModelSwitch();
  void setApiKeyState(ApiKeyState state);

  // `loaded` when it is an offered base currency, else the file's (repaired) one, else the
  // default (logged).
  std::string offeredBaseCurrency(const std::string& loaded);
  // Makes the base currency the one every amount display uses.
  void mirrorBaseCurrencyIntoFormatter(const std::string& code);

  AppCore& core_;
  Settings settings_;
  ApiKeyState apiKeyState_;
  // Bumped on every change of apiKeyState_, so that a key test finishing after the user moved
  // on (cleared the key, started another test) does not overwrite the newer status.
  uint64_t apiKeyStateVersion_ = 0;
  std::vector<ModelOption> availableModels_;
  int modelLoadsRunning_ = 0;
  bool isLoading_ = true;
  int savesRunning_ = 0;
  std::deque<KeyJob> keyJobs_;
  bool keyJobRunning_ = false;
};

}  // namespace kesto
