#include "app/digest_area.h"

#include "app/app_core.h"
#include "app/insight_areas.h"
#include "app/shell_areas.h"
#include "common/error.h"
#include "common/log.h"

namespace kesto {
namespace {

constexpr const char* kSaveFailedToast =
    "Something went wrong saving your data. Your recent changes may not have been saved.";
constexpr const char* kInsightsFailedToast =
    "Failed to generate AI insights. Check your API key and try again.";

}  // namespace

void DigestArea::registerAll() {
  core_.state().addArea("digest", [this] { return toJson(); });
  OperationRegistry& ops = core_.registry();
  ops.add("digest/load", [this](const Json& args, Completion done) {
    load(argMonthKey(args, "month"), std::move(done));
  });
  ops.add("digest/generateInsights", [this](const Json& args, Completion done) {
    generateInsights(optionalFlag(args, "forceRegenerate"), std::move(done));
  });
  ops.add("digest/loadTrends",
          [this](const Json&, Completion done) { loadTrends(std::move(done)); });
  ops.addSync("digest/setDigestSelectedMonth", [this](const Json& args) {
    selectedMonth_ = argMonthKey(args, "selectedMonth");
    return Json(nullptr);
  });
  ops.addSync("digest/setDigestViewMode", [this](const Json& args) {
    const std::string mode = argString(args, "viewMode");
    if (mode != "monthly" && mode != "trends" && mode != "annual" && mode != "benchmarks") {
      throw Error("Unknown digest view mode: " + mode);
    }
    viewMode_ = mode;
    return Json(nullptr);
  });
}

Json DigestArea::toJson() const {
  Json trends = Json::array();
  for (const TrendPoint& p : trends_) trends.push_back(p.toJson());
  return Json{{"selectedMonth", selectedMonth_},
              {"digest", digest_ ? digest_->toJson() : Json(nullptr)},
              {"aiInsights", aiInsights_ ? Json(*aiInsights_) : Json(nullptr)},
              {"isLoading", loading_ > 0},
              {"isGeneratingInsights", generating_ > 0},
              {"viewMode", viewMode_},
              {"trendsData", std::move(trends)},
              {"isTrendsLoading", trendsLoading_ > 0}};
}

void DigestArea::failWithToast(const char* logText, const char* toastText, const std::string& error,
                               const Completion& done) {
  log::error(logText, error);
  core_.shell().toasts().show(ToastType::Error, toastText);
  done.fail(error);
}

void DigestArea::load(const std::string& month, Completion done) {
  ++loading_;
  // A separate task, so that a month chosen meanwhile makes this result stale.
  core_.executor().post([this, month, done] {
    std::optional<MonthlyDigest> digest;
    std::optional<std::string> insights;
    try {
      const DigestService service(core_.database(), core_.clock());
      digest = service.generateDigest(month);
      insights = service.storedInsights(month);
    } catch (const std::exception& e) {
      --loading_;
      failWithToast("Failed to load digest:", kSaveFailedToast, e.what(), done);
      return;
    }
    --loading_;
    Json result{{"digest", digest->toJson()},
                {"aiInsights", insights ? Json(*insights) : Json(nullptr)}};
    if (month == selectedMonth_) {
      digest_ = std::move(digest);
      aiInsights_ = std::move(insights);
    }
    done.ok(std::move(result));
  });
}

void DigestArea::generateInsights(bool forceRegenerate, Completion done) {
  ++generating_;
  const auto fail = [this, done](const std::string& error) {
    --generating_;
    failWithToast("Failed to generate insights:", kInsightsFailedToast, error, done);
  };
  if (!digest_) {
    fail("No digest data available");
    return;
  }
  const MonthlyDigest digest = *digest_;
  const DigestService service(core_.database(), core_.clock());
  std::optional<std::string> stored;
  try {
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
  askModel(core_, digestInsightsPrompt(digest), kDigestInsightsMaxTokens,
           [this, month = digest.month, done, fail](std::optional<std::string> text,
                                                    const std::string& failure) {
             if (!text) {
               fail(failure);
               return;
             }
             try {
               DigestService(core_.database(), core_.clock()).saveInsights(month, *text);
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

void DigestArea::loadTrends(Completion done) {
  ++trendsLoading_;
  core_.executor().post([this, done] {
    try {
      trends_ = DigestService(core_.database(), core_.clock()).generateTrendsData();
    } catch (const std::exception& e) {
      --trendsLoading_;
      failWithToast("Failed to load trends:", kSaveFailedToast, e.what(), done);
      return;
    }
    --trendsLoading_;
    Json list = Json::array();
    for (const TrendPoint& p : trends_) list.push_back(p.toJson());
    done.ok(std::move(list));
  });
}

}  // namespace kesto
