/*
 * Builds the application's services and areas, connects them and routes operations to them through
 * a single app thread. invoke posts an operation to that thread and returns, while call posts a
 * function and waits for its result. After each task the state hub publishes what changed.
 * Blocking work goes to the worker pool, and its results come back as tasks on the app thread.
 * Areas reach each other through references and callbacks handed over in the constructor, so the
 * order of creation and destruction matters.
 */
#include "app/app_core.h"

#include <future>

#include "ai/api_key_storage.h"
#include "ai/credential_store.h"
#include "app/category_area.h"
#include "app/dashboard_area.h"
#include "app/import_area.h"
#include "app/insight_areas.h"
#include "app/privacy_area.h"
#include "app/review_area.h"
#include "app/settings_area.h"
#include "app/settings_currency.h"
#include "app/settings_data.h"
#include "app/shell_areas.h"
#include "app/transactions_area.h"
#include "app/update_notice_area.h"
#include "categorization/merchant_normalizer.h"
#include "common/error.h"
#include "common/log.h"
#include "currency/frankfurter_client.h"
#include "import/import_queue.h"
#include "storage/database_service.h"
#include "storage/kv_store.h"
#include "storage/settings_store.h"

namespace kesto {

// A null clock is replaced by the system clock. Null credentials are replaced by the store the
// configuration names, or by "memory" when it names none.
AppCore::AppCore(Config config, HostServices host, std::shared_ptr<const Clock> clock,
                 std::unique_ptr<CredentialStore> credentials)
    : config_(std::move(config)),
      host_(std::move(host)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      state_(std::make_unique<StateHub>(events_)),
      database_(std::make_unique<DatabaseService>(config_.dataDir, normalizeMerchant)),
      stores_(std::make_unique<KeyValueStores>(config_.dataDir)),
      loadedTransactions_(std::make_unique<LoadedTransactions>()),
      importQueue_(std::make_unique<ImportQueue>()),
      apiKeys_(std::make_unique<ApiKeyStorage>(
          credentials ? std::move(credentials)
                      : makeCredentialStore(
                            config_.credentialStore.empty() ? "memory" : config_.credentialStore),
          *stores_)),
      workers_(std::make_unique<WorkerPool>(4)),
      appThread_(std::make_unique<AppThread>()) {
  privacy_ =
      std::make_unique<PrivacyArea>(PrivacyEnvironment{*database_, *stores_, *clock_, *appThread_});
  // The two callbacks use settings_, which is created further down because it needs the toasts of
  // shell_. They look it up when called, so they must not run before settings_ has been assigned.
  shell_ = std::make_unique<ShellAreas>(ShellEnvironment{
      host_.osType, host_.browserMode, host_.opener, host_.window, config_.dataDir,
      config_.feedbackUrl, *clock_, *appThread_, *workers_, *database_, *stores_, appEvents_,
      [this] { settings_->reload(); }, [this] { settings_->repairDatabaseCopies(); }});
  // First among the listeners: the rows follow a change before any view of them is redrawn.
  followTransactionChanges(
      appEvents_, *loadedTransactions_, *database_, [this](const std::string&) {
        shell_->toasts().show(ToastType::Error, TransactionsArea::kSaveErrorToast);
      });
  // From here on, areas are given the toasts of shell_, so shell_ has to exist before them.
  settings_ = std::make_unique<SettingsArea>(
      SettingsEnvironment{*stores_, *database_, *apiKeys_, *clock_, config_.anthropicBaseUrl,
                          *appThread_, *workers_, shell_->toasts()});
  // The last callback lets this area request the restart sequence in restartApplicationLayer
  // without knowing about the other areas.
  settingsData_ = std::make_unique<SettingsData>(SettingsDataEnvironment{
      *database_, config_.dataDir, host_.dialogs, host_.files, *appThread_, *workers_,
      shell_->toasts(), appEvents_, [this] { restartApplicationLayer(); }});
  updateNotice_ = std::make_unique<UpdateNoticeArea>(UpdateNoticeEnvironment{
      config_.updateNoticeUrl, host_.osType, host_.updater, host_.opener, host_.process, *stores_,
      *clock_, *appThread_, *workers_, shell_->toasts()});
  transactions_ = std::make_unique<TransactionsArea>(TransactionsEnvironment{
      *database_, *clock_, *appThread_,
      [this](const std::string& text) { shell_->toasts().show(ToastType::Error, text); },
      host_.dialogs, host_.files,
      [this](std::function<void()> work, std::function<void(std::exception_ptr)> after) {
        // Runs the work on a worker and the follow-up on the app thread, where area state may be
        // touched. An exception from the work is caught and passed to the follow-up as a pointer,
        // which is null on success, so it does not escape into the worker.
        workers_->run([this, work = std::move(work), after = std::move(after)] {
          std::exception_ptr error;
          try {
            work();
          } catch (...) {
            error = std::current_exception();
          }
          appThread_->post([after, error] { after(error); });
        });
      },
      loadedTransactions_.get(), &appEvents_});
  // Read afresh, so the labels carry names also when the Transactions page was never opened.
  appEvents_.exportAllTransactions.listen([this](const ExportAllTransactions& e) {
    transactions_->loadTransactionsData();
    // The event's callback takes only the outcome, so the optional text from the export is dropped
    // here.
    transactions_->exportTransactionsCsv(
        true, [done = e.done](bool saved, std::optional<std::string>) { done(saved); });
  });
  categories_ = std::make_unique<CategoryArea>(CategoryEnvironment{
      *database_, *clock_, *appThread_,
      [this](const std::string& text) { shell_->toasts().show(ToastType::Error, text); },
      appEvents_, host_.dialogs});
  insights_ = std::make_unique<InsightAreas>(InsightEnvironment{
      *database_, *clock_, *appThread_, shell_->toasts(),
      modelAsker(ModelAccess{[this]() -> const Settings& { return settings_->settings(); },
                             *apiKeys_, *workers_, *appThread_, config_.anthropicBaseUrl})});
  // The API key, masking options and number of parallel calls are passed as functions, not values.
  // Each call reads the current setting, so a change made later applies without building the area
  // again.
  imports_ = std::make_unique<ImportArea>(ImportEnvironment{
      *database_, *clock_, *appThread_, *workers_, *importQueue_, appEvents_,
      [this](ToastType type, const std::string& text) { shell_->toasts().show(type, text); },
      [this] { return apiKeys_->loadApiKey(); }, config_.dataDir, config_.anthropicBaseUrl,
      config_.frankfurterBaseUrl, host_.dialogs, host_.files,
      [this] { return privacy_->maskOptions(); },
      [this](const std::string& statementId, const SentToModel& sent) {
        privacy_->keepSentText(statementId, sent);
      },
      [this] { return settings_->settings().parallelExtractionCalls; }});
  review_ = std::make_unique<ReviewArea>(ReviewEnvironment{
      *database_, *clock_, *stores_, *appThread_, *importQueue_, appEvents_,
      [this](const std::string& text) { shell_->toasts().show(ToastType::Error, text); },
      frankfurterFetcher(config_.frankfurterBaseUrl),
      [this](std::function<void()> task) { workers_->run(std::move(task)); }});
  dashboard_ = std::make_unique<DashboardArea>(DashboardEnvironment{
      *database_, *clock_,
      [this](const std::string& text) { shell_->toasts().show(ToastType::Error, text); },
      *loadedTransactions_, appEvents_});
  // Registration runs on the app thread, the same thread on which invoke uses the registry. call
  // waits for it, so the constructor does not continue until the operations are registered, and an
  // exception thrown by a registration comes out here. The null result only satisfies call's
  // return type.
  call([this] {
    shell_->registerWith(registry_, *state_);
    settings_->registerWith(registry_, *state_);
    registerCurrencyOperations(
        registry_, SettingsCurrencyEnvironment{
                       [this](const std::string& code) { settings_->saveBaseCurrency(code); },
                       shell_->toasts()});
    settingsData_->registerWith(registry_);
    updateNotice_->registerWith(registry_, *state_);
    transactions_->registerWith(registry_, *state_);
    categories_->registerWith(registry_, *state_);
    insights_->registerWith(registry_, *state_);
    imports_->registerWith(registry_, *state_);
    review_->registerWith(registry_, *state_);
    dashboard_->registerWith(registry_, *state_);
    privacy_->registerWith(registry_);
    return Json(nullptr);
  });
  // Installed after registration, so publishing starts with the areas already known to the hub.
  // Code that changes area state in a task therefore needs no publish call of its own.
  appThread_->setAfterEachTask([this] { state_->publishChanges(); });
}

AppCore::~AppCore() {
  // Stop the app thread first, then the workers (whatever they post now is dropped), then the
  // areas: no task runs while they are destroyed, and their timers can still be cancelled on
  // the stopped thread, which lives on until the very end.
  appThread_->stop();
  workers_.reset();
  // Users go before what they use: imports_ calls into privacy_, and settings_, settingsData_ and
  // updateNotice_ hold the toasts of shell_, so privacy_ and shell_ come last.
  dashboard_.reset();
  review_.reset();
  imports_.reset();
  categories_.reset();
  transactions_.reset();
  updateNotice_.reset();
  settingsData_.reset();
  settings_.reset();
  shell_.reset();
  privacy_.reset();
  events_.closeAll();
}

void AppCore::start() {
  // Start-up is split into separate tasks, so the state is published after each one and the result
  // of startUp can be seen before the rows are loaded.
  appThread_->post([this] { shell_->startUp(); });
  appThread_->post([this] {
    // startUp may end in a status other than Ready; then neither the rows are loaded nor the
    // update check is made.
    if (shell_->status() != StartStatus::Ready) return;
    // Loaded once the database is open; from then on the rows follow the change events.
    appEvents_.transactionsChanged.publish(TransactionsChanged{AllRowsReplaced{}});
  });
  appThread_->post([this] {
    // The status is tested when the task runs, not when it is posted, since start returns without
    // waiting for startUp.
    if (shell_->status() == StartStatus::Ready) updateNotice_->startUpCheck();
  });
}

void AppCore::restartApplicationLayer() {
  // Posted even when the caller is already on the app thread, so the task that asked for the
  // restart finishes first. The review and the import queue are dropped before anything is read
  // again, because they refer to the replaced data.
  appThread_->post([this] {
    review_->leaveReview();
    imports_->forgetQueueOfGoneData();
    // A restored database brings its own copies of the model and base currency, while the
    // page and the next import must go by the settings file.
    settings_->repairDatabaseCopies();
    settings_->reload();
    appEvents_.transactionsChanged.publish(TransactionsChanged{AllRowsReplaced{}});
    // Sent last, after the settings have been reloaded and the listeners told that all rows were
    // replaced.
    events_.publish("restart", Json::object());
  });
}

// Returns at once. The name is copied and the arguments and callback are moved into the task, so
// nothing refers to the caller's variables when it runs.
void AppCore::invoke(const std::string& name, Json args, Completion done) {
  appThread_->post([this, name, args = std::move(args), done = std::move(done)] {
    registry_.invoke(name, args, done);
  });
}

Json AppCore::call(std::function<Json()> fn) {
  // On the app thread the function runs directly: posting it and waiting would block the very
  // thread that has to run it.
  if (appThread_->isCurrentThread()) return fn();
  // Shared so that a task dropped at shutdown breaks the promise instead of hanging the caller.
  auto promise = std::make_shared<std::promise<Json>>();
  auto future = promise->get_future();
  appThread_->post([promise, fn = std::move(fn)] {
    try {
      promise->set_value(fn());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  // Blocks until the task has run and rethrows what the function threw. If the task was dropped,
  // the broken promise surfaces as std::future_error.
  return future.get();
}

}  // namespace kesto
