/*
 * Computes spending pace and forecast on request, in tasks posted to the app thread, and keeps the
 * results in fields. state() therefore shows the last successful values while a load runs or after
 * one fails.
 */
#include "app/velocity_area.h"

#include "app/operations.h"
#include "app/state_hub.h"
#include "common/log.h"
#include "insights/periods.h"

namespace kesto {

void VelocityArea::registerWith(OperationRegistry& ops, StateHub& hub) {
  namespace c = contract;
  hub.publish<c::VelocityArea>([this] { return state(); });
  ops.on<c::LoadVelocity>([this](const c::VelocityMonthArgs& args, Reply<VelocityState> done) {
    // Settled when the request arrives, so a load asked for just before a month ends keeps that
    // month.
    const std::string month = args.month ? checkedMonthKey(*args.month, "month")
                                         : currentMonthKey(env_.clock.todayLocal());
    // A count, not a flag: with two loads pending, the first to finish leaves 1 and the state
    // still says loading.
    ++loading_;
    env_.appThread.post([this, month, done] {
      try {
        Velocities v = VelocityService(env_.database, env_.clock).getVelocities(month);
        velocities_ = std::move(v.categories);
        overallVelocity_ = std::move(v.overall);
      } catch (const std::exception& e) {
        --loading_;
        log::error("Failed to load spending velocity:", e.what());
        done.fail(e.what());
        return;
      }
      // Lowered before the reply, so the state sent back no longer counts this load.
      --loading_;
      done.ok(state());
    });
  });
  ops.on<c::LoadForecast>([this](Reply<SpendingForecast> done) {
    ++forecastLoading_;
    env_.appThread.post([this, done] {
      try {
        forecast_ = VelocityService(env_.database, env_.clock).getForecast();
      } catch (const std::exception& e) {
        --forecastLoading_;
        log::error("Failed to load forecast:", e.what());
        done.fail(e.what());
        return;
      }
      --forecastLoading_;
      done.ok(*forecast_);
    });
  });
}

VelocityState VelocityArea::state() const {
  return {velocities_, overallVelocity_, forecast_, loading_ > 0, forecastLoading_ > 0};
}

}  // namespace kesto
