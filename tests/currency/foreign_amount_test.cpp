/*
 * Checks how rows billed in a foreign currency become amounts in a base currency, and how the
 * daily rates for that are fetched, cached and reused. Most tests give a fake rate service its
 * answers, build rows, and pass them through the fixture's resolve(), which runs the background
 * form: the database and the final callback stay on the test thread while requests go to a worker.
 * The returned rows, the request count, the cached rows and the log then show whether a rate came
 * from the statement, the cache or the service. The last tests work on plain values and need
 * neither database nor service.
 */
#include "currency/foreign_amount.h"

#include <gtest/gtest.h>

#include "tests/support/app_queue.h"

#include <condition_variable>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/error.h"
#include "common/executor.h"
#include "currency/exchange_rate_cache.h"
#include "currency/frankfurter_client.h"
#include "currency/rate_resolution.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "tests/support/fake_frankfurter.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

// Rows fall on this day unless a test gives another. A rate belongs to one pair and one day, so
// rows left on the default share a single rate per currency pair.
constexpr const char* kDay = "2024-03-05";

// The default confidence of 0.9 lies above the 0.3 that a row without any rate is lowered to, so a
// test can tell a lowered row from one left alone. Passing std::nullopt as the source builds a row
// whose origin was not stated.
ForeignAmount foreignRow(
    double amount, const char* currency, double originalAmount,
    std::optional<ForeignAmountSource> source = ForeignAmountSource::StatementConverted,
    double confidence = 0.9, const char* date = kDay) {
  ForeignAmount row;
  row.date = date;
  row.amount = amount;
  row.confidence = confidence;
  row.originalCurrency = currency;
  row.originalAmount = originalAmount;
  row.amountSource = source;
  return row;
}

using fixtures::AppQueue;

class ForeignAmountTest : public ::testing::Test {
 protected:
  // Creates the exchange_rates table that the cache and cachedRows() rely on. Each test gets a new
  // fixture and so a new database file, which is why a test can expect exact row counts.
  void SetUp() override { migrateSchema(db, nullptr); }

  // Resolves through the background form: the cache on this thread, requests on a worker.
  std::vector<ForeignAmount> resolve(std::vector<ForeignAmount> rows, const std::string& base) {
    // Taken before any work is handed out, so that each callback below can compare its own thread
    // with this one.
    const auto appThread = std::this_thread::get_id();
    bool finished = false;
    std::vector<ForeignAmount> result;
    resolveForeignAmountsInBackground(
        [&]() -> Database& {
          // The database is handed over through a function rather than as a reference, which lets
          // this check run at each access and catch one made from a worker.
          EXPECT_EQ(std::this_thread::get_id(), appThread) << "database used off the app thread";
          return db;
        },
        [&, fetch = frankfurterFetcher(fake.baseUrl())](
            const std::string& from, const std::string& to, const std::string& date) {
          EXPECT_NE(std::this_thread::get_id(), appThread) << "request made on the app thread";
          return fetch(from, to, date);
        },
        base, std::move(rows), [&](std::function<void()> task) { workers.run(std::move(task)); },
        [&](std::function<void()> task) { app.post(std::move(task)); },
        [&](std::vector<ForeignAmount> done) {
          EXPECT_EQ(std::this_thread::get_id(), appThread);
          result = std::move(done);
          finished = true;
        });
    // The work posted back to this thread runs only while the queue is pumped here. Reading the
    // result before this call would give an empty vector.
    app.runUntil(finished);
    return result;
  }

  // Counts the rows of all pairs and days, so a test that expects 0 also rules out an entry stored
  // under an unexpected key.
  int64_t cachedRows() { return db.selectInteger("SELECT COUNT(*) FROM exchange_rates").value(); }
  // The order of these members matters. The database file lives in the directory, so the directory
  // is built first and removed last, after the database has closed. The worker pool comes after
  // the database and the fake service, so it is destroyed before either of them.
  fixtures::TempDir dir;
  fixtures::LogCapture logs;
  Database db{dir / "kesto.db"};
  fixtures::FakeFrankfurter fake;
  WorkerPool workers{2};
  AppQueue app;
};

TEST_F(ForeignAmountTest, ConvertsEachKindOfRowAsTheStatementAndTheDaysRateSay) {
  // The cases turn on the rate implied by the statement: 1875.29 / 60627.75 gives 0.030931. A
  // day's rate of 0.0421 is about 1.4 times that, so the billed amount stands. At 0.2 the factor
  // is about 6.5, so the amount becomes 60627.75 * 0.2 = 12125.55, and at 0.005 it becomes 303.14
  // after rounding to cents.
  struct Case {
    const char* what;
    const char* base;
    double fetchedRate;  // the service's rate for the row's pair and day; 0: none known
    ForeignAmount row;
    double amount;
    std::optional<double> exchangeRate;
    double originalAmount;
  } cases[] = {
      {"implied TRY rate within 4x of the day's", "CAD", 0.0421,
       foreignRow(-1875.29, "TRY", 60627.75), -1875.29, 0.030931, 60627.75},
      {"day's rate more than 4x larger", "CAD", 0.2, foreignRow(-1875.29, "TRY", 60627.75),
       -12125.55, 0.2, 60627.75},
      {"day's rate more than 4x smaller", "CAD", 0.005, foreignRow(-1875.29, "TRY", 60627.75),
       -303.14, 0.005, 60627.75},
      {"foreign value copied into the amount", "USD", 1.085, foreignRow(-50.00, "EUR", 50.00),
       -54.25, 1.085, 50.00},
      {"foreign_only ignores a differing amount", "USD", 1.085,
       foreignRow(-80.00, "EUR", 100.00, ForeignAmountSource::ForeignOnly), -108.5, 1.085, 100.00},
      {"negative foreign amount stored positive", "USD", 1.085, foreignRow(-54.25, "EUR", -50.00),
       -54.25, 1.085, 50.00},
      {"amount 0 counts as money out", "USD", 1.1, foreignRow(0, "EUR", 20.00), -22.00, 1.1, 20.00},
      {"money in keeps its sign", "USD", 5.0, foreignRow(108.50, "EUR", 100.00), 500.00, 5.0,
       100.00},
      {"unknown code: the statement's rate stands", "USD", 0, foreignRow(-13.37, "XAA", 10.00),
       -13.37, 1.337, 10.00},
      {"no source given behaves as converted", "USD", 1.3,
       foreignRow(-135.12, "GBP", 100.00, std::nullopt), -135.12, 1.3512, 100.00},
  };
  int day = 1;
  // In the money-in case 108.50 / 100.00 implies 1.085, and 5.0 is about 4.6 times as much, so the
  // day's rate wins and the result is +500.00. The amount 0 case has no sign to keep, and its
  // 20.00 at 1.1 becomes -22.00.
  for (const auto& c : cases) {
    // A day of its own per case, so no case reads another's cached rate.
    const std::string date = "2024-04-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    ++day;
    ForeignAmount row = c.row;
    row.date = date;
    // Without a rate set here the service has no answer for the pair, which is how the case with
    // the unknown code gets its failed lookup.
    if (c.fetchedRate > 0) fake.setRate(*row.originalCurrency, c.base, date, c.fetchedRate);

    const auto out = resolve({row}, c.base).at(0);
    EXPECT_DOUBLE_EQ(out.amount, c.amount) << c.what;
    // Stops the test when only one side has a rate, because the next step dereferences both.
    ASSERT_EQ(out.exchangeRate.has_value(), c.exchangeRate.has_value()) << c.what;
    if (c.exchangeRate) {
      EXPECT_DOUBLE_EQ(*out.exchangeRate, *c.exchangeRate) << c.what;
    }
    EXPECT_DOUBLE_EQ(out.originalAmount.value(), c.originalAmount) << c.what;
    EXPECT_EQ(out.originalCurrency, row.originalCurrency) << c.what;
    EXPECT_EQ(out.amountSource, row.amountSource) << c.what;
    // Confidence stays as it was in all these cases, since each row ends up with a rate, be it the
    // statement's or the day's.
    EXPECT_DOUBLE_EQ(out.confidence, 0.9) << c.what;
  }
}

// A row counts as foreign only when it has both a currency other than the base and a foreign
// amount. The first row names the base itself, so its foreign fields are cleared while its amount
// stays, although 42.10 against 55.00 would otherwise imply a rate.
TEST_F(ForeignAmountTest, BaseCurrencyAndDomesticRowsCauseNoRequest) {
  ForeignAmount onlyCurrency;
  onlyCurrency.amount = -10;
  onlyCurrency.confidence = 0.8;
  onlyCurrency.originalCurrency = "EUR";  // no foreign amount: not a foreign row
  ForeignAmount domestic;
  domestic.amount = -12.345;
  domestic.confidence = 0.7;

  const auto out = resolve({foreignRow(-42.10, "CAD", 55.00), onlyCurrency, domestic}, "CAD");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_FALSE(out[0].originalCurrency);
  EXPECT_FALSE(out[0].originalAmount);
  EXPECT_FALSE(out[0].amountSource);
  EXPECT_FALSE(out[0].exchangeRate);
  EXPECT_DOUBLE_EQ(out[0].amount, -42.10);
  EXPECT_DOUBLE_EQ(out[0].confidence, 0.9);

  EXPECT_EQ(out[1].originalCurrency, "EUR");
  EXPECT_DOUBLE_EQ(out[1].amount, -10);
  EXPECT_FALSE(out[1].exchangeRate);
  EXPECT_DOUBLE_EQ(out[1].confidence, 0.8);
  EXPECT_DOUBLE_EQ(out[2].amount, -12.345);  // untouched: not even rounded

  EXPECT_EQ(fake.requestCount(), 0);
  EXPECT_EQ(cachedRows(), 0);
}

// With no service, a row can still be converted if its two amounts differ enough to imply a rate.
// The others keep their amount, get no rate, and have their confidence capped at 0.3. The cap only
// lowers: 0.9 becomes 0.3, but 0.2 stays 0.2.
TEST_F(ForeignAmountTest, OfflineKeepsTheModelsAmountOrTheStatementsRate) {
  fake.stop();
  const auto out = resolve(
      {foreignRow(-50.00, "EUR", 50.00),  // copied: no implied rate
       foreignRow(-1875.29, "TRY", 60627.75),
       foreignRow(-20.00, "EUR", 20.00, ForeignAmountSource::ForeignOnly, 0.2, "2024-03-06")},
      "CAD");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_DOUBLE_EQ(out[0].amount, -50.00);
  EXPECT_FALSE(out[0].exchangeRate);
  EXPECT_DOUBLE_EQ(out[0].confidence, 0.3);
  EXPECT_EQ(out[0].originalCurrency, "EUR");  // still marked foreign, for the review

  EXPECT_DOUBLE_EQ(out[1].amount, -1875.29);
  EXPECT_DOUBLE_EQ(out[1].exchangeRate.value(), 0.030931);
  EXPECT_DOUBLE_EQ(out[1].confidence, 0.9);

  EXPECT_DOUBLE_EQ(out[2].confidence, 0.2);  // already below the ceiling
  EXPECT_FALSE(out[2].exchangeRate);

  EXPECT_TRUE(logs.has("[Parser] Failed to fetch exchange rate: NETWORK_ERROR"));
  EXPECT_EQ(cachedRows(), 0);
}

// Five rows need three requests: the first three share EUR to USD on the default day, the fourth
// has its own day and the fifth its own currency.
TEST_F(ForeignAmountTest, AsksOncePerPairAndDayAndCachesOnlyFetchedRates) {
  fake.setRate("EUR", "USD", kDay, 1.085);
  fake.setRate("EUR", "USD", "2024-03-06", 1.09);
  fake.setRate("GBP", "USD", kDay, 1.27);
  const std::vector<ForeignAmount> rows = {
      foreignRow(-10.85, "EUR", 10.00),  // implied 1.085, checked
      foreignRow(-20.00, "EUR", 20.00),  // copied, converted
      foreignRow(-5.00, "EUR", 5.00, ForeignAmountSource::ForeignOnly),
      foreignRow(-7.00, "EUR", 7.00, ForeignAmountSource::StatementConverted, 0.9, "2024-03-06"),
      foreignRow(-12.70, "GBP", 10.00),
  };
  const auto first = resolve(rows, "USD");
  EXPECT_EQ(fake.requestCount(), 3);
  // The copied rows show which day's rate was used: 20.00 * 1.085 = 21.70 on the first day, 7.00 *
  // 1.09 = 7.63 on the next.
  EXPECT_DOUBLE_EQ(first[1].amount, -21.70);
  EXPECT_DOUBLE_EQ(first[3].amount, -7.63);

  // Sorting by currency and then date gives a fixed order: the two EUR days first, GBP last. ISO
  // dates sort correctly as text.
  const auto cached = db.select(
      "SELECT from_currency, to_currency, date, rate, source FROM exchange_rates "
      "ORDER BY from_currency, date");
  ASSERT_EQ(cached.size(), 3u);
  EXPECT_EQ(cached[0], (Json{{"from_currency", "EUR"},
                             {"to_currency", "USD"},
                             {"date", kDay},
                             {"rate", 1.085},
                             {"source", "frankfurter"}}));
  EXPECT_EQ(cached[2]["from_currency"], "GBP");

  // A later import of the same days reads the cache, even when the service has changed.
  fake.setRate("EUR", "USD", kDay, 9.99);
  // Had 9.99 been fetched, it would be more than four times the implied 1.085 and would have
  // changed even the first row, so equal amounts prove that the old rate was used.
  const auto second = resolve(rows, "USD");
  EXPECT_EQ(fake.requestCount(), 3);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_DOUBLE_EQ(second[i].amount, first[i].amount);
}

// A failure must leave no trace in the cache, or one outage would keep that pair and day
// unconverted in later imports.
TEST_F(ForeignAmountTest, AFailedFetchIsNotCachedAndIsTriedAgainNextTime) {
  fake.setReply(503, "busy");
  const auto offline = resolve({foreignRow(-20.00, "EUR", 20.00)}, "USD");
  EXPECT_FALSE(offline[0].exchangeRate);
  EXPECT_TRUE(
      logs.has("[Parser] Failed to fetch exchange rate: Frankfurter API error (503): busy"));
  EXPECT_EQ(cachedRows(), 0);

  // Back online (a second fake stands in for the recovered service): the pair is asked again.
  fixtures::FakeFrankfurter healthy;
  healthy.setRate("EUR", "USD", kDay, 1.1);
  std::vector<ForeignAmount> rows = {foreignRow(-20.00, "EUR", 20.00)};
  // This is the direct form: it changes the rows in place on the calling thread and asks the given
  // lookup for rates. It works on the same database as the failed attempt, so a remembered failure
  // would show up here as a row without a rate.
  resolveForeignAmounts(
      rows, "USD", [&](const std::string& from, const std::string& to, const std::string& date) {
        return resolveRate(db, frankfurterFetcher(healthy.baseUrl()), from, to, date);
      });
  EXPECT_DOUBLE_EQ(rows[0].amount, -22.00);
  EXPECT_EQ(healthy.requestCount(), 1);
  EXPECT_EQ(cachedRows(), 1);
}

// The service is given no rate for this pair, so -24.00 can come only from the stored 1.2.
TEST_F(ForeignAmountTest, ACachedRateIsUsedWithoutARequest) {
  storeRate(db, "EUR", "USD", kDay, 1.2, RateSource::Frankfurter);
  const auto out = resolve({foreignRow(-20.00, "EUR", 20.00)}, "USD");
  EXPECT_DOUBLE_EQ(out[0].amount, -24.00);
  EXPECT_EQ(fake.requestCount(), 0);
}

// A cache that cannot be read ends the lookup instead of falling through to the service, which
// could have answered with 1.1. The copied row is left without a rate, while the second keeps its
// implied 10.85 / 10.00 = 1.085.
TEST_F(ForeignAmountTest, ABrokenCacheMeansNoRateAndNoRequest) {
  db.execute("DROP TABLE exchange_rates");
  fake.setRate("EUR", "USD", kDay, 1.1);
  const auto out =
      resolve({foreignRow(-20.00, "EUR", 20.00), foreignRow(-10.85, "EUR", 10.00)}, "USD");
  EXPECT_FALSE(out[0].exchangeRate);
  EXPECT_DOUBLE_EQ(out[0].confidence, 0.3);
  EXPECT_DOUBLE_EQ(out[1].exchangeRate.value(), 1.085);
  EXPECT_EQ(fake.requestCount(), 0);
  EXPECT_TRUE(logs.has("[Parser] Failed to fetch exchange rate: no such table: exchange_rates"));
}

// resolveRate looks in the cache, then calls the fetcher and stores its answer. An Error thrown by
// the fetcher is logged and turned into an empty result, so callers need no handler for it.
TEST_F(ForeignAmountTest, ResolveRateReadsTheCacheFirstAndStoresOnlyWhatItFetched) {
  int calls = 0;
  const RateFetcher fetch = [&](const std::string& from, const std::string&,
                                const std::string&) -> double {
    ++calls;
    if (from == "ZZZ") throw Error("Frankfurter API error (404): nope");
    return 0.75;
  };
  storeRate(db, "EUR", "USD", kDay, 1.2, RateSource::Frankfurter);
  EXPECT_EQ(resolveRate(db, fetch, "EUR", "USD", kDay), 1.2);
  EXPECT_EQ(calls, 0);

  EXPECT_EQ(resolveRate(db, fetch, "CHF", "USD", kDay), 0.75);
  // The second identical call must be served from the row stored by the first, which the count of
  // 1 confirms.
  EXPECT_EQ(resolveRate(db, fetch, "CHF", "USD", kDay), 0.75);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(getStoredRate(db, "CHF", "USD", kDay), 0.75);
  EXPECT_FALSE(getStoredRate(db, "USD", "CHF", kDay));  // a pair has a direction

  EXPECT_FALSE(resolveRate(db, fetch, "ZZZ", "USD", kDay));
  EXPECT_TRUE(
      logs.has("[Parser] Failed to fetch exchange rate: Frankfurter API error (404): nope"));
  // The two rows are the EUR rate stored by the test and the fetched CHF rate; the failed ZZZ
  // lookup added none.
  EXPECT_EQ(cachedRows(), 2);
}

// Of the six rows, the second GBP row repeats a key, the USD row is already in the base, and the
// empty row has no foreign amount, which leaves three keys. The order is that of first use.
TEST(RateKeysNeeded, ListsEachForeignPairAndDayOnceInOrderOfUse) {
  std::vector<ForeignAmount> rows = {foreignRow(-1, "GBP", 2), foreignRow(-1, "EUR", 2),
                                     foreignRow(-1, "GBP", 3), foreignRow(-1, "USD", 2),
                                     foreignRow(-1, "EUR", 2, std::nullopt, 0.9, "2024-03-06")};
  rows.push_back(ForeignAmount{});
  const std::vector<RateKey> expected = {
      {"GBP", "USD", kDay}, {"EUR", "USD", kDay}, {"EUR", "USD", "2024-03-06"}};
  EXPECT_EQ(rateKeysNeeded(rows, "USD"), expected);

  // The lookups the resolution makes are exactly those keys.
  std::vector<RateKey> asked;
  resolveForeignAmounts(rows, "USD",
                        [&](const std::string& from, const std::string& to,
                            const std::string& date) -> std::optional<double> {
                          RateKey key{from, to, date};
                          // Several rows may ask for the same key, so repeats are dropped here
                          // before the order is compared.
                          if (std::find(asked.begin(), asked.end(), key) == asked.end()) {
                            asked.push_back(key);
                          }
                          return std::nullopt;
                        });
  EXPECT_EQ(asked, expected);
}

TEST(ForeignAmountSourceText, RoundTrips) {
  EXPECT_EQ(foreignAmountSourceText(ForeignAmountSource::ForeignOnly), "foreign_only");
  EXPECT_EQ(parseForeignAmountSource("statement_converted"),
            ForeignAmountSource::StatementConverted);
  EXPECT_EQ(parseForeignAmountSource("foreign_only"), ForeignAmountSource::ForeignOnly);
  // Parsing is case-sensitive, and an unknown text gives an empty result rather than a default
  // source.
  EXPECT_FALSE(parseForeignAmountSource("Foreign_Only"));
}

}  // namespace
}  // namespace kesto
