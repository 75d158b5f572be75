// Throughput of the merchant normaliser and of reading the whole transaction table, on one
// million generated rows each. Run: cmake --build build --target kesto_bench &&
// ./build/bench/kesto_bench

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "categorization/merchant_normalizer.h"
#include "common/ids.h"
#include "storage/database_service.h"
#include "storage/transaction_store.h"

namespace {

// FigureReporter prints this count as fixed text, so the two have to be changed together.
constexpr std::size_t kRows = 1'000'000;

// Merchant names as statements print them: processor prefixes, store numbers, cities and
// states, reference codes and dates around a plain name.
std::vector<std::string> generateRawMerchants(std::size_t count) {
  // Two of the eight entries are empty, so about a quarter of the names carry no prefix.
  static constexpr std::array<const char*, 8> prefixes{
      "", "", "SQ *", "TST* ", "PAYPAL *", "AMZN Mktp US*", "POS ", "DEBIT CARD PURCHASE "};
  static constexpr std::array<const char*, 12> names{
      "Starbucks",       "Whole Foods Market", "Shell Oil",    "Uber Trip",
      "Netflix.com",     "Trader Joe's",       "CVS/Pharmacy", "Blue Bottle Coffee",
      "Delta Air Lines", "Home Depot",         "Chipotle",     "Corner Bakery Cafe"};
  static constexpr std::array<const char*, 6> places{
      "", " SEATTLE WA", " NEW YORK NY", " SAN FRANCISCO CA", " AUSTIN TX 78701", " LONDON"};
  // The fixed seed gives the same list in every run, which keeps figures comparable. Each name
  // draws from the one generator in turn, so adding or removing a draw changes every name after
  // it.
  std::mt19937 random(42);
  std::vector<std::string> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string m = prefixes[random() % prefixes.size()];
    m += names[random() % names.size()];
    // Appended piece by piece: GCC 12 warns (wrongly) about "text" + std::string temporaries.
    if (random() % 2) m.append(" #").append(std::to_string(random() % 10000));
    m += places[random() % places.size()];
    // About one name in four gets a month and day such as " 7/14".
    if (random() % 4 == 0) {
      m.append(" ").append(std::to_string(1 + random() % 12));
      m.append("/").append(std::to_string(1 + random() % 28));
    }
    // The number always has six digits, from 100000 to 999999.
    if (random() % 5 == 0) m.append(" REF").append(std::to_string(100000 + random() % 900000));
    out.push_back(std::move(m));
  }
  return out;
}

// Times the normaliser alone: the list is static and is built before the loop starts, so
// generating it is not counted.
void NormalizeMerchant(benchmark::State& state) {
  static const std::vector<std::string> merchants = generateRawMerchants(kRows);
  for (auto _ : state) {
    for (const std::string& raw : merchants)
      benchmark::DoNotOptimize(kesto::normalizeMerchant(raw));
  }
  // Three iterations over a million names count as three million items, from which the library
  // works out the rate.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * merchants.size()));
}
// A fixed count of three, since one pass is already long enough to time; otherwise the library
// would pick the count itself.
BENCHMARK(NormalizeMerchant)->Unit(benchmark::kMillisecond)->Iterations(3);

// A database of one million transactions in a temporary folder, removed at exit.
class GeneratedDatabase {
 public:
  GeneratedDatabase()
      : dir_(std::filesystem::temp_directory_path() / ("kesto-bench-" + kesto::randomHex(8))),
        service_(dir_, kesto::normalizeMerchant) {
    service_.initDatabase();
    // A thousand names are shared by all rows in rotation, so each one appears on 1,000
    // transactions.
    const std::vector<std::string> merchants = generateRawMerchants(1000);
    std::mt19937 random(7);
    kesto::Database& db = service_.getDatabase();
    // One transaction around all the inserts, so that a commit is not paid for every row.
    db.transaction([&] {
      for (std::size_t i = 0; i < kRows; ++i) {
        kesto::Transaction t;
        t.id = kesto::randomUuid();
        // The years are 2020 to 2025, the months 01 to 09 and the days 10 to 19. Keeping each
        // drawn month and day part to one digit makes the fixed "0" and "1" before it enough for a
        // valid date.
        t.date = "20" + std::to_string(20 + random() % 6) + "-0" +
                 std::to_string(1 + random() % 9) + "-1" + std::to_string(random() % 10);
        t.merchant = merchants[i % merchants.size()];
        t.merchantNormalized = kesto::normalizeMerchant(t.merchant);
        // Whole cents, from 0 down to -999.99.
        t.amount = -static_cast<double>(random() % 100000) / 100.0;
        t.category = "dining";
        t.confidence = 0.9;
        t.tags = {"bench"};
        t.createdAt = t.updatedAt = "2026-01-01T00:00:00.000Z";
        kesto::insertTransaction(service_, t);
      }
    });
  }
  // The database is closed before its folder is deleted, as the service itself is destroyed only
  // after this body. The error code keeps a failed removal from throwing out of the destructor.
  ~GeneratedDatabase() {
    service_.closeDatabase();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  kesto::DatabaseService& service() { return service_; }

 private:
  // Must stay declared before `service_`: members are initialised in this order, and the service
  // is built from the path.
  std::filesystem::path dir_;
  kesto::DatabaseService service_;
};

void ListTransactions(benchmark::State& state) {
  // Built on the first call, ahead of the timed loop, and kept until the program exits, so filling
  // the table is neither timed nor repeated.
  static GeneratedDatabase database;
  for (auto _ : state) {
    auto rows = kesto::listTransactions(database.service());
    // A wrong count turns the result into an error, and FigureReporter then prints no figure for
    // it.
    if (rows.size() != kRows) state.SkipWithError("unexpected row count");
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
// Wall time is used for the rate, so time spent waiting on storage counts as well as CPU time.
BENCHMARK(ListTransactions)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The console output, plus a tab-separated line per result for scripts/bench: figure, value,
// unit, reference.
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  // The base class is called first to keep the usual console table; the extra lines follow it.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // The bare function name leaves out suffixes such as the iteration count. The time is per
      // iteration, in the unit the benchmark was registered with.
      std::printf("FIGURE\t%s, 1,000,000 rows\t%.1f\t%s\t-\n", run.run_name.function_name.c_str(),
                  run.GetAdjustedRealTime(), benchmark::GetTimeUnitString(run.time_unit));
    }
    std::fflush(stdout);
  }
};

}  // namespace

// Written out instead of using the library's ready-made main, because the runs need the custom
// reporter.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows, so whatever is left is a mistake and ends the
  // program before any run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
