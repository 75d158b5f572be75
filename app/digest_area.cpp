/*
 * Serves a month's digest, its model-written insights and a trend series, and keeps the latest
 * results in memory as the published state. The registered operations start the work, and each
 * piece of work answers its own caller through a Reply. A load has to fill digest_ before insights
 * can be generated, because the prompt is built from it. Insights come from storage when a text is
 * stored there and from the model otherwise. The three counters are raised when work starts and
 * lowered on each way it can end, so a new exit path has to lower them too.
 */
#include "app/digest_area.h"

#include "app/state_hub.h"
#include "common/log.h"

namespace kesto {
namespace {

constexpr const char* kSaveFailedToast =
    "Something went wrong saving your data. Your recent changes may not have been saved.";
constexpr const char* kInsightsFailedToast =
    "Failed to generate AI insights. Check your API key and try again.";

}  // namespace

void DigestArea::registerWith(OperationRegistry& ops, StateHub& hub) {
  namespace c = contract;
  hub.publish<c::DigestArea>([this] { return state(); });
  ops.on<c::LoadDigest>([this](const c::DigestMonthArgs& args, Reply<DigestOfMonth> done) {
    load(checkedMonthKey(args.month, "month"), std::move(done));
  });
  ops.on<c::GenerateDigestInsights>(
      [this](const c::GenerateInsightsArgs& args, Reply<std::string> done) {
        generateInsights(args.forceRegenerate.value_or(false), std::move(done));
      });
  ops.on<c::LoadDigestTrends>(
      [this](Reply<std::vector<TrendPoint>> done) { loadTrends(std::move(done)); });
  ops.on<c::SetDigestSelectedMonth>([this](const c::DigestSelectedMonthArgs& args) {
    selectedMonth_ = checkedMonthKey(args.selectedMonth, "selectedMonth");
  });
  ops.on<c::SetDigestViewMode>(
      [this](const c::DigestViewModeArgs& args) { viewMode_ = args.viewMode; });
}

DigestState DigestArea::state() const {
  // Counts rather than flags, so overlapping work shows correctly: with two loads running,
  // loading_ is 2, and the first to end leaves 1, which still reads as loading.
  return {selectedMonth_,  digest_,   aiInsights_, loading_ > 0,
          generating_ > 0, viewMode_, trends_,     trendsLoading_ > 0};
}

void DigestArea::reportFailure(const char* logText, const char* toastText,
                               const std::string& error) {
  log::error(logText, error);
  env_.toasts.show(ToastType::Error, toastText);
}

void DigestArea::load(const std::string& month, Reply<DigestOfMonth> done) {
  ++loading_;
  // A separate task, so that a month chosen meanwhile makes this result stale.
  env_.appThread.post([this, month, done] {
    std::optional<MonthlyDigest> digest;
    std::optional<std::string> insights;
    try {
      const DigestService service(env_.database, env_.clock);
      digest = service.generateDigest(month);
      insights = service.storedInsights(month);
    } catch (const std::exception& e) {
      --loading_;
      reportFailure("Failed to load digest:", kSaveFailedToast, e.what());
      done.fail(e.what());
      return;
    }
    --loading_;
    // The caller gets the month it asked for either way, but the shared state takes it only while
    // that month is still selected. If January's load ends after February was chosen, digest_
    // stays as it is. The values are copied here because the reply below moves them away.
    if (month == selectedMonth_) {
      digest_ = digest;
      aiInsights_ = insights;
    }
    done.ok(DigestOfMonth{std::move(*digest), std::move(insights)});
  });
}

void DigestArea::generateInsights(bool forceRegenerate, Reply<std::string> done) {
  ++generating_;
  const auto fail = [this, done](const std::string& error) {
    --generating_;
    reportFailure("Failed to generate insights:", kInsightsFailedToast, error);
    done.fail(error);
  };
  if (!digest_) {
    fail("No digest data available");
    return;
  }
  const MonthlyDigest digest = *digest_;
  const DigestService service(env_.database, env_.clock);
  std::optional<std::string> stored;
  try {
    // Deleting first makes the lookup on the next line come back empty, which is what sends a
    // forced request on to the model.
    if (forceRegenerate) service.deleteInsights(digest.month);
    stored = service.storedInsights(digest.month);
  } catch (const std::exception& e) {
    fail(e.what());
    return;
  }
  if (stored) {
    --generating_;
    aiInsights_ = *stored;
    done.ok(*stored);
    return;
  }
  // The month captured here is the digest's own, not selectedMonth_, so the answer is stored under
  // the month its prompt described even if another load replaces digest_ meanwhile.
  env_.askModel(digestInsightsPrompt(digest), kDigestInsightsMaxTokens,
                [this, month = digest.month, done, fail](std::optional<std::string> text,
                                                         const std::string& failure) {
                  if (!text) {
                    fail(failure);
                    return;
                  }
                  try {
                    DigestService(env_.database, env_.clock).saveInsights(month, *text);
                  } catch (const std::exception& e) {
                    fail(e.what());
                    return;
                  }
                  --generating_;
                  // Commentary on a month the user has left belongs to that month only.
                  if (digest_ && digest_->month == month) aiInsights_ = *text;
                  done.ok(*text);
                });
}

void DigestArea::loadTrends(Reply<std::vector<TrendPoint>> done) {
  ++trendsLoading_;
  env_.appThread.post([this, done] {
    try {
      // Assigned only once the whole series exists, so a failure leaves the previous trends in
      // place.
      trends_ = DigestService(env_.database, env_.clock).generateTrendsData();
    } catch (const std::exception& e) {
      --trendsLoading_;
      reportFailure("Failed to load trends:", kSaveFailedToast, e.what());
      done.fail(e.what());
      return;
    }
    --trendsLoading_;
    done.ok(trends_);
  });
}

}  // namespace kesto
