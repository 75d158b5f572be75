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
  core_.state().addArea("anomaly", [this] { return toJson(); });
  OperationRegistry& ops = core_.registry();
  ops.addSync("anomaly/load", [this](const Json&) {
    reload();
    return toJson();
  });
  ops.addSync("anomaly/shouldRunDetection", [this](const Json&) {
    return Json(AnomalyService(core_.database(), core_.clock()).shouldRunDetection());
  });
  ops.add("anomaly/runDetection", [this](const Json& args, Completion done) {
    const bool force = args.is_object() && args.contains("force") && args["force"].is_boolean() &&
                       args["force"].get<bool>();
    ++loading_;
    core_.executor().post([this, force, done] {
      const AnomalyService service(core_.database(), core_.clock());
      std::vector<Anomaly> found;
      bool ran = false;
      try {
        if (force || service.shouldRunDetection()) {
          found = service.runDetection();
          ran = true;
        }
        reload();
      } catch (const std::exception& e) {
        --loading_;
        log::error("Failed to run anomaly detection:", e.what());
        done.fail(e.what());
        return;
      }
      --loading_;
      const std::optional<std::string> announcement = anomalyAnnouncement(found);
      if (announcement && isFeatureEnabled(Feature::Anomalies)) {
        core_.shell().toasts().show(ToastType::Info, *announcement);
      }
      Json list = Json::array();
      for (const Anomaly& a : found) list.push_back(a.toJson());
      done.ok(Json{{"ran", ran},
                   {"anomalies", std::move(list)},
                   {"announcement", announcement ? Json(*announcement) : Json(nullptr)}});
    });
  });
  ops.addSync("anomaly/markAnomalyRead", [this](const Json& args) {
    markListed(argString(args, "id"), false);
    return Json(nullptr);
  });
  ops.addSync("anomaly/markAnomalyDismissed", [this](const Json& args) {
    markListed(argString(args, "id"), true);
    return Json(nullptr);
  });
}

Json AnomalyArea::toJson() const {
  Json list = Json::array();
  int64_t unread = 0;
  for (const Anomaly& a : anomalies_) {
    list.push_back(a.toJson());
    if (!a.isRead && !a.isDismissed) ++unread;
  }
  return Json{{"anomalies", std::move(list)},
              {"isLoading", loading_ > 0},
              {"unreadCount", unread},
              {"lastDetectionRun", lastDetectionRun_ ? Json(*lastDetectionRun_) : Json(nullptr)}};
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
