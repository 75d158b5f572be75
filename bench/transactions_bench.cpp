// The Transactions page at scale: loading every stored transaction, and the view the page
// receives after a filter or sort change, on generated data of 50,000 and 1,000,000 rows.
// Prints medians and the peak resident memory; fails on nothing.
// Run: ./build/bench/transactions_bench [rows...]

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/transactions_area.h"
#include "bench/bench_data.h"
#include "categorization/merchant_normalizer.h"
#include "common/ids.h"
#include "storage/database_service.h"

namespace kesto {
namespace {

void run(std::size_t rows) {
  const auto dir = std::filesystem::temp_directory_path() / ("kesto-bench-" + randomHex(6));
  {
    DatabaseService service(dir, normalizeMerchant);
    service.initDatabase();
    bench::generateTransactions(service, rows);
    SystemClock clock;
    bench::IdleExecutor timers;
    TransactionsArea area(
        TransactionsEnvironment{service, clock, timers, nullptr, nullptr, nullptr, nullptr});

    const double load = bench::medianMs(3, [&] { area.loadTransactionsData(); });
    const double firstView = bench::medianMs(1, [&] { contract::toJson(area.state()); });
    const std::array<Json, 6> changes{
        Json{{"typeFilter", "expenses"}},
        Json{{"categoryIds", {"dining", "groceries"}}},
        Json{{"sortField", "amount"}, {"sortDirection", "asc"}},
        Json{{"sortField", "merchant"}, {"sortDirection", "desc"}},
        Json{{"dateRangePreset", "this_year"}},
        Json{{"searchQuery", "coffee"}},
    };
    std::printf("%zu rows\n  loadTransactionsData  %8.1f ms\n  first view            %8.1f ms\n",
                rows, load, firstView);
    // Tab-separated lines for scripts/bench: figure, value, unit, reference.
    std::printf(
        "FIGURE\ttransactions %zu rows: loadTransactionsData\t%.1f\tms\t< 2000 ms at 1,000,000 "
        "rows\n",
        rows, load);
    std::printf("FIGURE\ttransactions %zu rows: first view\t%.1f\tms\t-\n", rows, firstView);
    for (const Json& change : changes) {
      // Only the change is timed: each run starts from the unfiltered view already shown.
      std::vector<double> times;
      for (int run = 0; run < 5; ++run) {
        area.resetFilters();
        contract::toJson(area.state());
        times.push_back(bench::medianMs(1, [&] {
          area.setFilters(contract::fromJson<TransactionFiltersPatch>(change));
          contract::toJson(area.state());
        }));
      }
      std::sort(times.begin(), times.end());
      const double ms = times[times.size() / 2];
      std::printf("  %-48s %8.1f ms\n", change.dump().c_str(), ms);
      std::printf(
          "FIGURE\ttransactions %zu rows: filter/sort change %s\t%.1f\tms\t< 20 ms at 50,000, "
          "< 200 ms at 1,000,000 rows\n",
          rows, change.dump().c_str(), ms);
    }
    std::printf("  peak resident memory  %8ld MB\n", bench::peakResidentKb() / 1024);
    std::printf(
        "FIGURE\ttransactions %zu rows: peak resident memory\t%ld\tMB\t< 600 MB at 1,000,000 "
        "rows\n",
        rows, bench::peakResidentKb() / 1024);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kesto

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::stoul(argv[i]));
  if (sizes.empty()) sizes = {50'000, 1'000'000};
  for (std::size_t rows : sizes) kesto::run(rows);
}
