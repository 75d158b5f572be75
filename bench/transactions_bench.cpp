// The Transactions page at scale: loading every stored transaction, and the view the page
// receives after a filter or sort change, on generated data of 50,000 and 1,000,000 rows.
// Prints medians and the peak resident memory; fails on nothing.
// Run: ./build/bench/transactions_bench [rows...]

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/transactions_area.h"
#include "common/ids.h"
#include "storage/database_service.h"
#include "storage/statement_store.h"
#include "storage/transaction_store.h"

namespace kesto {
namespace {

// Timers never fire during the measurements.
class IdleExecutor final : public Executor {
 public:
  void post(Task) override {}
  TimerId postDelayed(std::chrono::milliseconds, Task) override { return ++next_; }
  void cancel(TimerId) override {}
  bool isCurrentThread() const override { return true; }

 private:
  TimerId next_ = 0;
};

// Rows as a few years of real statements give: a few hundred merchants, mostly small
// expenses, a salary twice a month, some transfers, descriptions and a few reimbursements.
void generate(DatabaseService& service, std::size_t count) {
  static constexpr std::array<const char*, 12> names{
      "Starbucks",       "Whole Foods Market", "Shell Oil",    "Uber Trip",
      "Netflix.com",     "Trader Joe's",       "CVS/Pharmacy", "Blue Bottle Coffee",
      "Delta Air Lines", "Home Depot",         "Chipotle",     "Café Élan"};
  static constexpr std::array<const char*, 10> categories{
      "groceries", "dining", "transportation", "shopping",  "entertainment",
      "utilities", "health", "travel",         "transfers", "investment"};
  std::mt19937 random(7);
  Database& db = service.getDatabase();
  std::vector<std::string> statements;
  for (int s = 0; s < 40; ++s) {
    Statement st;
    st.id = randomUuid();
    st.fileName = "statement-" + std::to_string(s) + ".pdf";
    st.institution = s % 2 ? "Chase" : "Amex";
    st.accountLastFour = std::to_string(1000 + s % 4);
    st.transactionCount = 1;
    st.importedAt = "2026-01-01T00:00:00.000Z";
    insertStatement(service, st);
    statements.push_back(st.id);
  }
  db.transaction([&] {
    for (std::size_t i = 0; i < count; ++i) {
      Transaction t;
      t.id = randomUuid();
      const int day = static_cast<int>(random() % (365 * 6));
      char date[16];
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2020 + day / 365,
                    1 + (day % 365) / 31 % 12, 1 + day % 28);
      t.date = date;
      t.merchant =
          std::string(names[random() % names.size()]) + " #" + std::to_string(random() % 40);
      t.merchantNormalized = t.merchant;
      t.description = random() % 3 ? "" : "Card purchase";
      const bool salary = random() % 40 == 0;
      t.amount = salary ? 4200 : -static_cast<double>(random() % 20000) / 100 - 1;
      t.category = salary ? "income" : categories[random() % categories.size()];
      t.reimbursedAmount = random() % 50 == 0 ? 10 : 0;
      t.statementId = statements[random() % statements.size()];
      t.createdAt = "2026-01-01T00:00:00.000Z";
      t.updatedAt = t.createdAt;
      insertTransaction(service, t);
    }
  });
}

double medianMs(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

long peakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void run(std::size_t rows) {
  const auto dir = std::filesystem::temp_directory_path() / ("kesto-bench-" + randomHex(6));
  {
    DatabaseService service(dir);
    service.initDatabase();
    generate(service, rows);
    SystemClock clock;
    IdleExecutor timers;
    TransactionsArea area(
        TransactionsEnvironment{service, clock, timers, nullptr, nullptr, nullptr, nullptr});

    const double load = medianMs(3, [&] { area.loadTransactionsData(); });
    const double firstView = medianMs(1, [&] { area.snapshot(); });
    const std::array<Json, 6> changes{
        Json{{"typeFilter", "expenses"}},
        Json{{"categoryIds", {"dining", "groceries"}}},
        Json{{"sortField", "amount"}, {"sortDirection", "asc"}},
        Json{{"sortField", "merchant"}, {"sortDirection", "desc"}},
        Json{{"dateRangePreset", "this_year"}},
        Json{{"searchQuery", "coffee"}},
    };
    std::printf("%zu rows\n  loadTransactionsData  %8.1f ms\n  first view (index)    %8.1f ms\n",
                rows, load, firstView);
    for (const Json& change : changes) {
      const double ms = medianMs(5, [&] {
        area.resetFilters();
        area.snapshot();
        area.setFilters(change);
        area.snapshot();
      });
      std::printf("  reset + %-40s %8.1f ms\n", change.dump().c_str(), ms);
    }
    std::printf("  peak resident memory  %8ld MB\n", peakResidentKb() / 1024);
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
