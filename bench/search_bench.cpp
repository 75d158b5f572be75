// The Transactions page's search as the user types: every keystroke sets the search text and
// builds the view the page receives (the filtered rows, their figures and the first page), on
// generated data. Prints the median and the slowest keystroke of each typed text; fails on
// nothing.
// Run: ./build/bench/search_bench [rows...]

#include <algorithm>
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

struct Typed {
  const char* what;
  const char* text;
};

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
    area.loadTransactionsData();
    contract::toJson(area.state());

    const Typed typed[] = {
        {"a merchant", "blue bottle"}, {"a description", "card purchase"},
        {"notes", "work lunch 12"},    {"a category", "groceries"},
        {"an amount", "$42.50"},       {"nothing that matches", "zzzz"},
    };
    std::printf("%zu rows: search per keystroke\n", rows);
    for (const Typed& t : typed) {
      const std::string text = t.text;
      std::vector<double> times;
      for (std::size_t length = 1; length <= text.size(); ++length) {
        TransactionFiltersPatch patch;
        patch.searchQuery = text.substr(0, length);
        times.push_back(bench::medianMs(3, [&] {
          area.setFilters(patch);
          contract::toJson(area.state());
        }));
      }
      // Back to an empty field, as the user clears it.
      area.setFilters(TransactionFiltersPatch{.searchQuery = ""});
      std::sort(times.begin(), times.end());
      const double median = times[times.size() / 2];
      const double slowest = times.back();
      std::printf("  %-22s \"%s\": median %6.1f ms, slowest %6.1f ms\n", t.what, t.text, median,
                  slowest);
      // Tab-separated lines for scripts/bench: figure, value, unit, reference.
      std::printf(
          "FIGURE\tsearch %zu rows: slowest keystroke, %s\t%.1f\tms\t< 100 ms at 1,000,000 "
          "rows\n",
          rows, t.what, slowest);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kesto

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::stoul(argv[i]));
  if (sizes.empty()) sizes = {1'000'000};
  for (std::size_t rows : sizes) kesto::run(rows);
}
