#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/contract/settings.h"
#include "app/operations.h"
#include "app/toasts.h"
#include "common/clock.h"
#include "common/executor.h"
#include "storage/database_service.h"
#include "storage/kv_store.h"
#include "storage/settings_store.h"

namespace kesto {

class ApiKeyStorage;
class StateHub;

// What the settings need from the rest of the core.
struct SettingsEnvironment {
  KeyValueStores& stores;
  DatabaseService& database;
  // The user's API key. Blocking: reached on workers only, one call after the other.
  ApiKeyStorage& apiKeys;
  const Clock& clock;  // the age of the cached model list
  std::string anthropicBaseUrl;
  Executor& appThread;
  WorkerPool& workers;
  Toasts& toasts;
};

// The `settings` area: the user's settings as the pages show them, the API key's status and
// the model list; loading and saving them, testing a key, fetching the models and one plain
// setter per field (app/contract/settings.h). The key itself is never part of the state.
class SettingsArea {
 public:
  explicit SettingsArea(SettingsEnvironment env);

  void registerWith(OperationRegistry& ops, StateHub& state);
  SettingsState state() const;
  const Settings& settings() const { return settings_; }

  // Reads the settings file and asks whether a key is stored, as "settings/load" does; a
  // failure is logged.
  void reload();
  // Makes the database copies of the model and base currency follow the settings file again
  // (after a crash between the two writes, or a restored database); a failure is logged.
  void repairDatabaseCopies();
  // Sets the base currency, saves it and makes it the formatting currency. Throws
  // kesto::Error "Unknown currency: …" for a code that is not offered.
  void saveBaseCurrency(const std::string& code);

 private:
  // Runs on a worker and gives back what to do next on the app thread.
  using AppThreadStep = std::function<void()>;
  using KeyJob = std::function<AppThreadStep()>;

  void registerSetters(OperationRegistry& ops);
  void load(Reply<LoadedSettings> done);
  void save(const SettingsPayload& payload, Reply<contract::Empty> done);
  // Writes the settings half of a save; throws for a base currency that is not offered.
  void writeSettings(const SettingsChanges& changes);
  void loadModels(bool forceRefresh, Reply<std::vector<ModelOption>> done);
  void runKeyTest(const std::string& key, Reply<contract::Empty> done);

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

  SettingsEnvironment env_;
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
