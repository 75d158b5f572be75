#include "app/velocity_area.h"

#include "app/app_core.h"
#include "app/insight_areas.h"
#include "common/log.h"
#include "insights/periods.h"
#include "storage/json_fields.h"

namespace kesto {

void VelocityArea::registerAll() {
  core_.state().addArea("velocity", [this] { return toJson(); });
  OperationRegistry& ops = core_.registry();
  ops.add("velocity/load", [this](const Json& args, Completion done) {
    const std::string month = jsonfield::has(args, "month")
                                  ? argMonthKey(args, "month")
                                  : currentMonthKey(core_.clock().todayLocal());
    ++loading_;
    core_.executor().post([this, month, done] {
      try {
        Velocities v = VelocityService(core_.database(), core_.clock()).getVelocities(month);
        velocities_ = std::move(v.categories);
        overallVelocity_ = std::move(v.overall);
      } catch (const std::exception& e) {
        --loading_;
        log::error("Failed to load spending velocity:", e.what());
        done.fail(e.what());
        return;
      }
      --loading_;
      done.ok(toJson());
    });
  });
  ops.add("velocity/loadForecast", [this](const Json&, Completion done) {
    ++forecastLoading_;
    core_.executor().post([this, done] {
      try {
        forecast_ = VelocityService(core_.database(), core_.clock()).getForecast();
      } catch (const std::exception& e) {
        --forecastLoading_;
        log::error("Failed to load forecast:", e.what());
        done.fail(e.what());
        return;
      }
      --forecastLoading_;
      done.ok(forecast_->toJson());
    });
  });
}

Json VelocityArea::toJson() const {
  Json velocities = Json::array();
  for (const CategoryVelocity& v : velocities_) velocities.push_back(v.toJson());
  return Json{{"velocities", std::move(velocities)},
              {"overallVelocity", overallVelocity_ ? overallVelocity_->toJson() : Json(nullptr)},
              {"forecast", forecast_ ? forecast_->toJson() : Json(nullptr)},
              {"isLoading", loading_ > 0},
              {"isForecastLoading", forecastLoading_ > 0}};
}

}  // namespace kesto
