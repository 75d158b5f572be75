#include "app/anomaly_area.h"

#include <algorithm>

#include "app/app_core.h"
#include "app/shell_areas.h"
#include "common/feature_flags.h"
#include "common/log.h"
#include "insights/anomaly_service.h"
#include "storage/database_settings_store.h"

namespace kesto {

void AnomalyArea::registerAll() {
  namespace c = contract;
  core_.state().publish<c::AnomalyArea>([this] { return state(); });
  OperationRegistry& ops = core_.registry();
  ops.on<c::LoadAnomalies>([this] {
    reload();
    return state();
  });
  ops.on<c::ShouldRunDetection>(
      [this] { return AnomalyService(core_.database(), core_.clock()).shouldRunDetection(); });
  ops.on<c::RunDetection>([this](const c::DetectionArgs& args, Reply<DetectionRun> done) {
    const bool force = args.force.value_or(false);
    ++loading_;
    core_.executor().post([this, force, done] {
      const AnomalyService service(core_.database(), core_.clock());
      DetectionRun run;
      try {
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
      if (run.announcement && isFeatureEnabled(Feature::Anomalies)) {
        core_.shell().toasts().show(ToastType::Info, *run.announcement);
      }
      done.ok(run);
    });
  });
  ops.on<c::MarkAnomalyRead>([this](const c::AnomalyIdArgs& args) { markListed(args.id, false); });
  ops.on<c::MarkAnomalyDismissed>(
      [this](const c::AnomalyIdArgs& args) { markListed(args.id, true); });
}

AnomalyState AnomalyArea::state() const {
  AnomalyState state{anomalies_, loading_ > 0, 0, lastDetectionRun_};
  for (const Anomaly& a : anomalies_) {
    if (!a.isRead && !a.isDismissed) ++state.unreadCount;
  }
  return state;
}

void AnomalyArea::reload() {
  anomalies_ = listAnomalies(core_.database());
  lastDetectionRun_ = getSetting(core_.database(), kDbSettingLastAnomalyDetection);
}

void AnomalyArea::markListed(const std::string& id, bool dismissed) {
  auto it = std::find_if(anomalies_.begin(), anomalies_.end(),
                         [&](const Anomaly& a) { return a.id == id; });
  if (it == anomalies_.end()) return;
  (dismissed ? it->isDismissed : it->isRead) = true;
}

}  // namespace kesto
