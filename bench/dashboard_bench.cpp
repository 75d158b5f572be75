// The dashboard at scale: `loadDashboard` on generated data of 1,000,000 rows (or the sizes
// given), computed from the loaded rows, for each period the page offers (all time included)
// and with transfers hidden, plus building the view the page receives. Prints medians; fails
// on nothing.
// Run: ./build/bench/dashboard_bench [rows...]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/dashboard_area.h"
#include "app/transactions_area.h"
#include "bench/bench_data.h"
#include "categorization/merchant_normalizer.h"
#include "common/ids.h"
#include "storage/database_service.h"

namespace kesto {
namespace {

// The generated rows end in December 2025: "today" is in their last month, so this month,
// the comparison month and the twelve-month window all hold data.
constexpr int64_t kToday = 1765800000000;  // 2025-12-15T12:00:00.000Z

// With KESTO_BENCH_DIR set, the generated database is kept there and reused by later runs.
void run(std::size_t rows) {
  const char* keep = std::getenv("KESTO_BENCH_DIR");
  const auto dir = keep ? std::filesystem::path(keep) / std::to_string(rows)
                        : std::filesystem::temp_directory_path() / ("kesto-bench-" + randomHex(6));
  {
    DatabaseService service(dir, normalizeMerchant);
    service.initDatabase();
    if (service.getDatabase().selectInteger("SELECT COUNT(*) FROM transactions").value_or(0) == 0)
      bench::generateTransactions(service, rows);
    FixedClock clock(kToday);
    bench::IdleExecutor timers;
    // The rows and events shared as in the program: the Transactions area loads them, the
    // dashboard computes from them.
    LoadedTransactions loaded;
    AppEvents events;
    followTransactionChanges(events, loaded, service, nullptr);
    TransactionsArea transactions(TransactionsEnvironment{service, clock, timers, nullptr, nullptr,
                                                          nullptr, nullptr, &loaded, &events});
    DashboardArea dashboard(DashboardEnvironment{service, clock, nullptr, loaded, events});

    std::printf("%zu rows\n", rows);
    // The rows are loaded once, as at start-up; every figure below is computed from them.
    const double loadRows = bench::medianMs(1, [&] { transactions.loadTransactionsData(); });
    std::printf("  loading the rows %8.1f ms\n", loadRows);
    struct Case {
      const char* name;
      DateRangePreset preset;
      bool exclude;
      std::optional<std::string> start;
      std::optional<std::string> end;
    };
    const Case cases[] = {
        {"all time", DateRangePreset::AllTime, false, {}, {}},
        {"this month", DateRangePreset::ThisMonth, false, {}, {}},
        {"this month, transfers hidden", DateRangePreset::ThisMonth, true, {}, {}},
        {"last 3 months", DateRangePreset::Last3Months, false, {}, {}},
        {"custom, one year", DateRangePreset::Custom, false, "2025-01-01", "2025-12-31"},
        {"custom, everything", DateRangePreset::Custom, false, "2019-01-01", "2026-12-31"},
    };
    for (const Case& c : cases) {
      dashboard.setDashboardDatePreset(c.preset);
      if (c.start || c.end) dashboard.setDashboardCustomDates(c.start, c.end);
      dashboard.setDashboardExcludeTransfers(c.exclude);
      const double load = bench::medianMs(5, [&] { dashboard.loadDashboard(); });
      const double view = bench::medianMs(5, [&] {
        dashboard.loadDashboard();
        contract::toJson(dashboard.state());
      });
      std::printf("  loadDashboard %-30s %8.1f ms   with the view %8.1f ms\n", c.name, load, view);
      // Tab-separated lines for scripts/bench: figure, value, unit, reference.
      std::printf(
          "FIGURE\tdashboard %zu rows: loadDashboard, %s\t%.1f\tms\t< 50 ms at 1,000,000 rows\n",
          rows, c.name, load);
      std::printf("FIGURE\tdashboard %zu rows: loadDashboard + view, %s\t%.1f\tms\t-\n", rows,
                  c.name, view);
    }
    std::printf("  peak resident memory  %8ld MB\n", bench::peakResidentKb() / 1024);
    std::printf("FIGURE\tdashboard %zu rows: peak resident memory\t%ld\tMB\t-\n", rows,
                bench::peakResidentKb() / 1024);
  }
  if (!keep) std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kesto

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::stoul(argv[i]));
  if (sizes.empty()) sizes = {1'000'000};
  for (std::size_t rows : sizes) kesto::run(rows);
}
