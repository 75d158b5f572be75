#pragma once

#include <memory>
#include <string>

#include "ai/credential_store.h"
#include "app/app_events.h"
#include "app/events.h"
#include "app/host.h"
#include "app/operations.h"
#include "app/state_hub.h"
#include "common/clock.h"
#include "common/config.h"
#include "common/executor.h"

namespace kesto {

class CategoryArea;
class InsightAreas;
class ImportArea;
class ReviewArea;
class DashboardArea;
class ApiKeyStorage;
class DatabaseService;
class KeyValueStores;
class SettingsArea;
class SettingsData;
class UpdateNoticeArea;
class TransactionsArea;
class ShellAreas;
class LoadedTransactions;
class ImportQueue;
class PrivacyArea;

// The application core: the app thread with the central state, the operation registry, the
// worker pool and the stores. Knows nothing of windows or HTTP; the host lends it services.
class AppCore {
 public:
  // `credentials` replaces the store that config.credentialStore names (tests use their own
  // keyring item); a config that names none keeps the key in memory for the run.
  AppCore(Config config, HostServices host, std::shared_ptr<const Clock> clock = nullptr,
          std::unique_ptr<CredentialStore> credentials = nullptr);
  ~AppCore();
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  // Runs the start-up of the application layer on the app thread: opens the database and
  // marks the `app` area "ready" or "failed". Returns at once.
  void start();

  // Restarts the application layer after its data was replaced (a restore) or erased: the
  // settings are read again and every open page is told to reload, so what it shows comes
  // from the current database. Returns at once; the work runs as its own app-thread task.
  void restartApplicationLayer();

  // Runs an operation on the app thread; `done` is called there when it finishes.
  void invoke(const std::string& name, Json args, Completion done);
  // Runs `fn` on the app thread and waits for its value (bridge threads, tests).
  Json call(std::function<Json()> fn);

  Executor& executor() { return *appThread_; }
  WorkerPool& workers() { return *workers_; }
  EventBus& events() { return events_; }
  // The typed events between areas; publish only on the app thread.
  AppEvents& appEvents() { return appEvents_; }
  StateHub& state() { return *state_; }
  OperationRegistry& registry() { return registry_; }
  const Config& config() const { return config_; }
  const HostServices& host() const { return host_; }
  const Clock& clock() const { return *clock_; }
  DatabaseService& database() { return *database_; }
  KeyValueStores& stores() { return *stores_; }
  // The user's API key. Blocking: use it on workers only.
  ApiKeyStorage& apiKeys() { return *apiKeys_; }
  ShellAreas& shell() { return *shell_; }
  SettingsArea& settings() { return *settings_; }
  SettingsData& settingsData() { return *settingsData_; }
  UpdateNoticeArea& updateNotice() { return *updateNotice_; }
  TransactionsArea& transactions() { return *transactions_; }
  CategoryArea& categories() { return *categories_; }
  ImportArea& imports() { return *imports_; }
  ReviewArea& review() { return *review_; }
  DashboardArea& dashboard() { return *dashboard_; }

 private:
  Config config_;
  HostServices host_;
  std::shared_ptr<const Clock> clock_;
  EventBus events_;
  AppEvents appEvents_;
  OperationRegistry registry_;
  std::unique_ptr<StateHub> state_;
  std::unique_ptr<DatabaseService> database_;
  std::unique_ptr<KeyValueStores> stores_;
  // Every stored transaction, held once for the Transactions page and the Dashboard.
  std::unique_ptr<LoadedTransactions> loadedTransactions_;
  // The import queue: the files the import area works on and the reviews the review area
  // opens from it.
  std::unique_ptr<ImportQueue> importQueue_;
  std::unique_ptr<ApiKeyStorage> apiKeys_;
  std::unique_ptr<ShellAreas> shell_;
  std::unique_ptr<SettingsArea> settings_;
  std::unique_ptr<SettingsData> settingsData_;
  std::unique_ptr<UpdateNoticeArea> updateNotice_;
  std::unique_ptr<TransactionsArea> transactions_;
  std::unique_ptr<CategoryArea> categories_;
  std::unique_ptr<InsightAreas> insights_;  // anomaly, budget, velocity, digest, annualReport
  std::unique_ptr<ImportArea> imports_;
  std::unique_ptr<ReviewArea> review_;
  std::unique_ptr<DashboardArea> dashboard_;
  // Records every outside request while it lives; keeps what each extraction sent.
  std::unique_ptr<PrivacyArea> privacy_;
  std::unique_ptr<WorkerPool> workers_;
  std::unique_ptr<AppThread> appThread_;  // last: stops first, before what its tasks use
};

}  // namespace kesto
