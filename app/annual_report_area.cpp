/*
 * Holds the state of the annual report and serves the operations that change it. Report and
 * comparison loads run as tasks posted to the app thread, while a summary goes through
 * env_.askModel and is saved when the answer arrives. A counter for each kind of work is raised at
 * the start and lowered before the caller gets its reply, on success and on failure alike. Results
 * can arrive after the user has moved to another year, so the year is compared before the
 * displayed report is touched.
 */
#include "app/annual_report_area.h"

#include <utility>

#include "app/state_hub.h"
#include "common/log.h"
#include "insights/spending_queries.h"

namespace kesto {
namespace {

constexpr const char* kSaveFailedToast =
    "Something went wrong saving your data. Your recent changes may not have been saved.";
constexpr const char* kSummaryFailedToast =
    "Failed to generate AI summary. Check your API key and try again.";

// Reads the year from the first four characters of the local date, so "2025-03-14" gives 2025.
int currentYear(const Clock& clock) {
  return std::stoi(clock.todayLocal().substr(0, 4));
}

}  // namespace

// Starts at the last completed year: during 2025 the selection is 2024. The clock is read from
// env_, since the parameter has already been moved from; this relies on env_ being declared before
// selectedYear_.
AnnualReportArea::AnnualReportArea(InsightEnvironment env)
    : env_(std::move(env)), selectedYear_(currentYear(env_.clock) - 1) {}

void AnnualReportArea::registerWith(OperationRegistry& ops, StateHub& hub) {
  namespace c = contract;
  hub.publish<c::AnnualReportArea>([this] { return state(); });
  ops.on<c::LoadAnnualReport>(
      [this](const c::ReportYearArgs& args, Reply<AnnualReportOfYear> done) {
        load(checkedYear(args.year, "year"), std::move(done));
      });
  ops.on<c::GenerateAnnualSummary>(
      [this](const c::AnnualSummaryArgs& args, Reply<std::string> done) {
        generateAiSummary(args.forceRegenerate.value_or(false), std::move(done));
      });
  ops.on<c::LoadAnnualComparison>([this](const c::ReportYearArgs& args, Reply<AnnualReport> done) {
    loadComparison(checkedYear(args.year, "year"), std::move(done));
  });
  ops.on<c::SetSelectedReportYear>([this](const c::SelectedYearArgs& args) {
    selectedYear_ = checkedYear(args.selectedYear, "selectedYear");
  });
  ops.on<c::SetComparisonEnabled>([this](const c::ComparisonEnabledArgs& args) {
    comparisonEnabled_ = args.comparisonEnabled;
  });
}

AnnualReportState AnnualReportArea::state() const {
  // The values are matched to the members of AnnualReportState by position, so their order must
  // follow that type. The counters are reduced to flags here.
  return {selectedYear_,     report_,
          aiSummary_,        loading_ > 0,
          generating_ > 0,   comparisonEnabled_,
          comparisonReport_, comparisonLoading_ > 0,
          availableYears_};
}

void AnnualReportArea::reportFailure(const char* logText, const char* toastText,
                                     const std::string& error) {
  log::error(logText, error);
  env_.toasts.show(ToastType::Error, toastText);
}

void AnnualReportArea::load(int year, Reply<AnnualReportOfYear> done) {
  // A counter instead of a flag keeps the state loading while requests overlap: with two pending,
  // the first to finish lowers it from 2 to 1.
  ++loading_;
  // A separate task, so that a year chosen meanwhile makes this result stale.
  env_.appThread.post([this, year, done] {
    // Both queries fill local variables first, so a failure in either leaves the displayed report
    // and the list of years as they were.
    std::optional<AnnualReport> report;
    std::vector<int64_t> years;
    try {
      report = AnnualReportService(env_.database, env_.clock).generateAnnualReport(year);
      for (int each : getAvailableYears(env_.database)) years.push_back(each);
    } catch (const std::exception& e) {
      --loading_;
      reportFailure("Failed to load annual report:", kSaveFailedToast, e.what());
      done.fail(e.what());
      return;
    }
    --loading_;
    // If 2023 was requested and 2022 has been selected since, the caller still gets the 2023
    // report, but the shared state is left alone.
    if (year == selectedYear_) {
      aiSummary_ = report->aiSummary;
      report_ = report;
      availableYears_ = years;
    }
    // Moving is possible only now, after the shared state has taken its copies.
    done.ok(AnnualReportOfYear{std::move(*report), std::move(years)});
  });
}

void AnnualReportArea::generateAiSummary(bool forceRegenerate, Reply<std::string> done) {
  ++generating_;
  // Shared by the failure paths of this method. It lowers the counter but does not throw, so each
  // use must be followed by a return and happen once per request.
  const auto fail = [this, done](const std::string& error) {
    --generating_;
    reportFailure("Failed to generate annual AI summary:", kSummaryFailedToast, error);
    done.fail(error);
  };
  if (!report_) {
    fail("No annual report data available");
    return;
  }
  const AnnualReport report = *report_;
  // Kept apart from report_, which may hold another year when the model answers; the summary is
  // saved under the year it was written for.
  const int year = static_cast<int>(report.year);
  if (forceRegenerate) {
    try {
      AnnualReportService(env_.database, env_.clock).deleteSummary(year);
    } catch (const std::exception& e) {
      fail(e.what());
      return;
    }
  }
  env_.askModel(
      annualSummaryPrompt(report), kAnnualSummaryMaxTokens,
      [this, year, done, fail](std::optional<std::string> text, const std::string& failure) {
        if (!text) {
          fail(failure);
          return;
        }
        try {
          AnnualReportService(env_.database, env_.clock).saveSummary(year, *text);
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

void AnnualReportArea::loadComparison(int year, Reply<AnnualReport> done) {
  ++comparisonLoading_;
  env_.appThread.post([this, year, done] {
    try {
      // The argument is the year being viewed and the report is for the one before: 2024 loads
      // 2023.
      comparisonReport_ =
          AnnualReportService(env_.database, env_.clock).generateAnnualReport(year - 1);
    } catch (const std::exception& e) {
      --comparisonLoading_;
      reportFailure("Failed to load comparison report:", kSaveFailedToast, e.what());
      done.fail(e.what());
      return;
    }
    --comparisonLoading_;
    done.ok(*comparisonReport_);
  });
}

}  // namespace kesto
