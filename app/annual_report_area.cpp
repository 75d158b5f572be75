#include "app/annual_report_area.h"

#include "app/app_core.h"
#include "app/insight_areas.h"
#include "app/shell_areas.h"
#include "common/log.h"
#include "insights/spending_queries.h"

namespace kesto {
namespace {

constexpr const char* kSaveFailedToast =
    "Something went wrong saving your data. Your recent changes may not have been saved.";
constexpr const char* kSummaryFailedToast =
    "Failed to generate AI summary. Check your API key and try again.";

int currentYear(const Clock& clock) {
  return std::stoi(clock.todayLocal().substr(0, 4));
}

}  // namespace

AnnualReportArea::AnnualReportArea(AppCore& core)
    : core_(core), selectedYear_(currentYear(core.clock()) - 1) {}

void AnnualReportArea::registerAll() {
  core_.state().addArea("annualReport", [this] { return toJson(); });
  OperationRegistry& ops = core_.registry();
  ops.add("annualReport/load", [this](const Json& args, Completion done) {
    load(argYear(args, "year"), std::move(done));
  });
  ops.add("annualReport/generateAiSummary", [this](const Json& args, Completion done) {
    generateAiSummary(optionalFlag(args, "forceRegenerate"), std::move(done));
  });
  ops.add("annualReport/loadComparison", [this](const Json& args, Completion done) {
    loadComparison(argYear(args, "year"), std::move(done));
  });
  ops.addSync("annualReport/setSelectedYear", [this](const Json& args) {
    selectedYear_ = argYear(args, "selectedYear");
    return Json(nullptr);
  });
  ops.addSync("annualReport/setComparisonEnabled", [this](const Json& args) {
    comparisonEnabled_ = argBool(args, "comparisonEnabled");
    return Json(nullptr);
  });
}

Json AnnualReportArea::toJson() const {
  return Json{{"selectedYear", selectedYear_},
              {"report", report_ ? report_->toJson() : Json(nullptr)},
              {"aiSummary", aiSummary_ ? Json(*aiSummary_) : Json(nullptr)},
              {"isLoading", loading_ > 0},
              {"isGeneratingSummary", generating_ > 0},
              {"comparisonEnabled", comparisonEnabled_},
              {"comparisonReport", comparisonReport_ ? comparisonReport_->toJson() : Json(nullptr)},
              {"isComparisonLoading", comparisonLoading_ > 0},
              {"availableYears", availableYears_}};
}

void AnnualReportArea::failWithToast(const char* logText, const char* toastText,
                                     const std::string& error, const Completion& done) {
  log::error(logText, error);
  core_.shell().toasts().show(ToastType::Error, toastText);
  done.fail(error);
}

void AnnualReportArea::load(int year, Completion done) {
  ++loading_;
  // A separate task, so that a year chosen meanwhile makes this result stale.
  core_.executor().post([this, year, done] {
    std::optional<AnnualReport> report;
    std::vector<int> years;
    try {
      report = AnnualReportService(core_.database(), core_.clock()).generateAnnualReport(year);
      years = getAvailableYears(core_.database());
    } catch (const std::exception& e) {
      --loading_;
      failWithToast("Failed to load annual report:", kSaveFailedToast, e.what(), done);
      return;
    }
    --loading_;
    Json result{{"report", report->toJson()}, {"availableYears", years}};
    if (year == selectedYear_) {
      aiSummary_ = report->aiSummary;
      report_ = std::move(report);
      availableYears_ = std::move(years);
    }
    done.ok(std::move(result));
  });
}

void AnnualReportArea::generateAiSummary(bool forceRegenerate, Completion done) {
  ++generating_;
  const auto fail = [this, done](const std::string& error) {
    --generating_;
    failWithToast("Failed to generate annual AI summary:", kSummaryFailedToast, error, done);
  };
  if (!report_) {
    fail("No annual report data available");
    return;
  }
  const AnnualReport report = *report_;
  if (forceRegenerate) {
    try {
      AnnualReportService(core_.database(), core_.clock()).deleteSummary(report.year);
    } catch (const std::exception& e) {
      fail(e.what());
      return;
    }
  }
  askModel(core_, annualSummaryPrompt(report), kAnnualSummaryMaxTokens,
           [this, year = report.year, done, fail](std::optional<std::string> text,
                                                  const std::string& failure) {
             if (!text) {
               fail(failure);
               return;
             }
             try {
               AnnualReportService(core_.database(), core_.clock()).saveSummary(year, *text);
             } catch (const std::exception& e) {
               fail(e.what());
               return;
             }
             --generating_;
             // A summary of a year the user has left belongs to that year only.
             if (report_ && report_->year == year) {
               aiSummary_ = *text;
               report_->aiSummary = *text;
             }
             done.ok(*text);
           });
}

void AnnualReportArea::loadComparison(int year, Completion done) {
  ++comparisonLoading_;
  core_.executor().post([this, year, done] {
    try {
      comparisonReport_ =
          AnnualReportService(core_.database(), core_.clock()).generateAnnualReport(year - 1);
    } catch (const std::exception& e) {
      --comparisonLoading_;
      failWithToast("Failed to load comparison report:", kSaveFailedToast, e.what(), done);
      return;
    }
    --comparisonLoading_;
    done.ok(comparisonReport_->toJson());
  });
}

}  // namespace kesto
