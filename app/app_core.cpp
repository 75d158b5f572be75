#include "app/app_core.h"

#include <future>

#include "app/settings_area.h"
#include "app/shell_areas.h"
#include "common/error.h"
#include "storage/database_service.h"
#include "storage/kv_store.h"

namespace kesto {

AppCore::AppCore(Config config, HostServices host, std::shared_ptr<const Clock> clock)
    : config_(std::move(config)),
      host_(std::move(host)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      state_(std::make_unique<StateHub>(events_)),
      database_(std::make_unique<DatabaseService>(config_.dataDir)),
      stores_(std::make_unique<KeyValueStores>(config_.dataDir)),
      workers_(std::make_unique<WorkerPool>(4)),
      appThread_(std::make_unique<AppThread>()) {
  shell_ = std::make_unique<ShellAreas>(*this);
  settings_ = std::make_unique<SettingsArea>(*this);
  call([this] {
    shell_->registerAll();
    settings_->registerAll();
    return Json(nullptr);
  });
  appThread_->setAfterEachTask([this] { state_->publishChanges(); });
}

AppCore::~AppCore() {
  // Stop the app thread first: no task may run while the areas it uses are destroyed.
  appThread_.reset();
  workers_.reset();
  events_.closeAll();
}

void AppCore::start() {
  appThread_->post([this] { shell_->startUp(); });
}

void AppCore::invoke(const std::string& name, Json args, Completion done) {
  appThread_->post([this, name, args = std::move(args), done = std::move(done)] {
    registry_.invoke(name, args, done);
  });
}

Json AppCore::call(std::function<Json()> fn) {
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
  return future.get();
}

}  // namespace kesto
