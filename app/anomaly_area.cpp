/*
 * Keeps a copy of the stored anomalies in memory and serves the operations on it. Loading and
 * detection both refill the copy from the database through reload, and the published state is
 * built from it. Detection runs as a separate task on the app thread, with loading_ raised until
 * it ends.
 */
#include "app/anomaly_area.h"

#include <algorithm>

#include "app/operations.h"
#include "app/state_hub.h"
#include "common/feature_flags.h"
#include "common/log.h"
#include "insights/anomaly_service.h"
#include "storage/database_settings_store.h"

namespace kesto {

void AnomalyArea::registerWith(OperationRegistry& ops, StateHub& hub) {
  namespace c = contract;
  hub.publish<c::AnomalyArea>([this] { return state(); });
  ops.on<c::LoadAnomalies>([this] {
    reload();
    return state();
  });
  ops.on<c::ShouldRunDetection>(
      [this] { return AnomalyService(env_.database, env_.clock).shouldRunDetection(); });
  ops.on<c::RunDetection>([this](const c::DetectionArgs& args, Reply<DetectionRun> done) {
    const bool force = args.force.value_or(false);
    // Raised before the task is posted, so the state already shows loading while the task waits
    // its turn.
    ++loading_;
    env_.appThread.post([this, force, done] {
      const AnomalyService service(env_.database, env_.clock);
      DetectionRun run;
      try {
        // When no run is due and none is forced, the reply is still a success, with ran left unset
        // here and no anomalies added; the stored list is reloaded either way.
        if (force || service.shouldRunDetection()) {
          run.anomalies = service.runDetection();
          run.ran = true;
        }
        reload();
      } catch (const std::exception& e) {
        --loading_;
        log::error("Failed to run anomaly detection:", e.what());
        done.fail(e.what());
        return;
      }
      --loading_;
      run.announcement = anomalyAnnouncement(run.anomalies);
      // The feature flag holds back only the toast; the announcement remains in the reply.
      if (run.announcement && isFeatureEnabled(Feature::Anomalies)) {
        env_.toasts.show(ToastType::Info, *run.announcement);
      }
      done.ok(run);
    });
  });
  ops.on<c::MarkAnomalyRead>([this](const c::AnomalyIdArgs& args) { markListed(args.id, false); });
  ops.on<c::MarkAnomalyDismissed>(
      [this](const c::AnomalyIdArgs& args) { markListed(args.id, true); });
}

AnomalyState AnomalyArea::state() const {
  // The zero is the unread count, filled in by the loop. Of three findings, one read, one
  // dismissed and one untouched, only the last counts.
  AnomalyState state{anomalies_, loading_ > 0, 0, lastDetectionRun_};
  for (const Anomaly& a : anomalies_) {
    if (!a.isRead && !a.isDismissed) ++state.unreadCount;
  }
  return state;
}

void AnomalyArea::reload() {
  anomalies_ = listAnomalies(env_.database);
  lastDetectionRun_ = getSetting(env_.database, kDbSettingLastAnomalyDetection);
}

void AnomalyArea::markListed(const std::string& id, bool dismissed) {
  auto it = std::find_if(anomalies_.begin(), anomalies_.end(),
                         [&](const Anomaly& a) { return a.id == id; });
  // An id that is not in the loaded list is ignored without an error.
  if (it == anomalies_.end()) return;
  (dismissed ? it->isDismissed : it->isRead) = true;
}

}  // namespace kesto
