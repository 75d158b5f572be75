/*
 * Converts the amounts of imported rows into the base currency, weighing the rate a statement
 * implies against a looked-up one. The resolving functions are synchronous and get rates only
 * through the lookup they are handed, while rateKeysNeeded works out beforehand which rates that
 * lookup must hold. The background variant joins the two: it collects the keys, reads the cache,
 * fetches the rest on a worker and resolves the rows back on the app thread. The conditions in
 * rateKeysNeeded must therefore match those of the resolvers, because a key left out looks like a
 * rate that was not found.
 */
#include "currency/foreign_amount.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <utility>

#include "common/log.h"
#include "currency/decimal_text.h"
#include "currency/statement_rate.h"

namespace kesto {
namespace {

constexpr int kAmountDecimals = 2;

bool needsConversion(const ForeignAmount& row, const std::string& baseCurrency) {
  return row.originalCurrency && row.originalAmount && *row.originalCurrency != baseCurrency;
}

// Resolves one row against a single target currency, which is the base currency or, for a
// statement in another currency, the statement's own. A row lacking either the currency or the
// foreign amount is left untouched.
void resolveRow(ForeignAmount& row, const std::string& baseCurrency, const RateLookup& lookup) {
  if (!row.originalCurrency || !row.originalAmount) return;
  if (*row.originalCurrency == baseCurrency) {
    row.originalCurrency.reset();
    row.originalAmount.reset();
    row.amountSource.reset();
    return;
  }

  const double foreign = std::fabs(*row.originalAmount);
  const double sign = row.amount > 0 ? 1.0 : -1.0;
  const double billed = row.amount;
  // With ForeignOnly the amount is itself the foreign value, so comparing the two would imply a
  // meaningless rate near 1.
  const std::optional<double> implied = row.amountSource == ForeignAmountSource::ForeignOnly
                                            ? std::nullopt
                                            : deriveStatementRate(billed, foreign);
  // Asked even when the statement implies a rate, because that rate is checked against this one.
  const std::optional<double> fetched = lookup(*row.originalCurrency, baseCurrency, row.date);

  row.originalAmount = foreign;
  if (implied && (!fetched || ratesAgree(*implied, *fetched))) {
    // The statement's own conversion stands.
    row.exchangeRate = implied;
    row.amount = roundToDecimals(sign * std::fabs(billed), kAmountDecimals);
  } else if (fetched) {
    row.exchangeRate = fetched;
    // For a row of 50 EUR with amount -60 and a fetched rate of 1.1 that disagrees with the
    // implied one, the amount becomes -55.00.
    row.amount = roundToDecimals(sign * foreign * *fetched, kAmountDecimals);
  } else {
    // The ceiling only lowers: 0.9 becomes 0.3, while 0.2 stays.
    row.confidence = std::min(row.confidence, kUnconvertedConfidenceCeiling);
  }
}

// Keeps the keys unique and in order of first use, which a sorted set would lose.
void addKey(std::vector<RateKey>& keys, RateKey key) {
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
}

bool printedInBase(const ForeignAmount& row, const std::string& baseCurrency) {
  return row.originalCurrency && row.originalAmount && *row.originalCurrency == baseCurrency;
}

bool onlyForeignPrinted(const ForeignAmount& row) {
  return row.amountSource == ForeignAmountSource::ForeignOnly;
}

void clearForeignFields(ForeignAmount& row) {
  row.originalCurrency.reset();
  row.originalAmount.reset();
  row.amountSource.reset();
  row.exchangeRate.reset();
}

// A row of a statement in another currency whose amount is printed in the base currency:
// that amount is exact, whatever a rate would make of the billed one.
void resolvePrintedInBase(ForeignAmount& row, const std::string& statementCurrency,
                          const std::string& baseCurrency, const RateLookup& lookup) {
  const double sign = row.amount > 0 ? 1.0 : -1.0;
  // Both this and the billed amount must be read before the fields are cleared and the amount is
  // overwritten below.
  const double exact = sign * roundToDecimals(std::fabs(*row.originalAmount), kAmountDecimals);
  const double billed = row.amount;
  // The roles are swapped compared with resolveRow: the printed base amount is the converted side
  // and the billed one the foreign side. A $100 purchase billed at £80 thus implies 1.25 dollars
  // per pound.
  const std::optional<double> implied =
      onlyForeignPrinted(row) ? std::nullopt : deriveStatementRate(exact, std::fabs(billed));
  clearForeignFields(row);
  row.amount = exact;
  if (implied) {
    row.statementAmount = billed;
    row.originalCurrency = statementCurrency;
    row.originalAmount = std::fabs(billed);
    row.exchangeRate = implied;
    return;
  }
  // No billed amount in the statement's currency: it is worked out for the balances only.
  const std::optional<double> rate = lookup(statementCurrency, baseCurrency, row.date);
  // An amount of -100 at 1.25 gives a statement amount of -80.00. The check for a positive rate
  // keeps a zero out of the division; without a usable rate the printed amount stands in.
  row.statementAmount = rate && *rate > 0 ? roundToDecimals(exact / *rate, kAmountDecimals) : exact;
}

// Brings one row into the base currency in up to two steps, first from its foreign currency to the
// statement's, then from there to the base. The statement amount is taken between the steps, since
// the second one overwrites the amount.
void resolveStatementRow(ForeignAmount& row, const std::string& statementCurrency,
                         const std::string& baseCurrency, const RateLookup& lookup) {
  if (statementCurrency == baseCurrency) {
    resolveRow(row, baseCurrency, lookup);
    row.statementAmount = row.amount;
    return;
  }
  if (printedInBase(row, baseCurrency)) {
    resolvePrintedInBase(row, statementCurrency, baseCurrency, lookup);
    return;
  }
  resolveRow(row, statementCurrency, lookup);
  const double inStatement = row.amount;
  row.statementAmount = inStatement;
  // Read after resolveRow, which clears these fields for a row in the statement's own currency, so
  // what remains is a row in a third currency.
  const bool foreign = row.originalCurrency && row.originalAmount;
  // A foreign row without any rate has no trustworthy statement amount to convert.
  if (foreign && !row.exchangeRate) return;
  const std::optional<double> rate = lookup(statementCurrency, baseCurrency, row.date);
  if (!foreign) {
    row.originalCurrency = statementCurrency;
    row.originalAmount = std::fabs(inStatement);
  }
  if (!rate) {
    // Drops the rate from the first step, which leads to the statement's currency and not to the
    // base.
    row.exchangeRate.reset();
    row.confidence = std::min(row.confidence, kUnconvertedConfidenceCeiling);
    return;
  }
  row.amount = roundToDecimals(inStatement * *rate, kAmountDecimals);
  if (!foreign) {
    row.exchangeRate = rate;
  } else if (*row.originalAmount > 0) {
    // Combines both steps into one rate. With 100 SEK resolved to -8.00 GBP and 1.25 dollars per
    // pound, the amount is -10.00 USD and the rate 0.1. The row's amount must already be the
    // converted one here.
    row.exchangeRate =
        roundToDecimals(std::fabs(row.amount) / *row.originalAmount, kImpliedRateDecimals);
  }
}

// The state of one background run, shared by the tasks that carry it. The app thread fills it, the
// worker then writes only the fetched results, and finish runs after those are posted back, so the
// threads take turns and no lock is needed.
struct BackgroundResolution {
  std::function<Database&()> database;
  RateFetcher fetch;
  std::string statementCurrency;
  std::string baseCurrency;
  std::vector<ForeignAmount> rows;
  PostTask postToApp;
  std::function<void(std::vector<ForeignAmount>)> done;
  RateMap rates;
  std::vector<RateKey> missing;
  std::vector<RateFetchResult> fetched;

  // Runs as a task given to postToApp, and only once, because it moves the rows out. An exception
  // while recording is logged and goes no further, so the rows are still resolved and done is
  // still called.
  void finish() {
    if (!fetched.empty()) {
      try {
        recordFetchedRates(database(), fetched, rates);
      } catch (const std::exception& e) {
        log::error("[Parser] Failed to fetch exchange rate:", e.what());
      }
    }
    resolveStatementAmounts(rows, statementCurrency, baseCurrency,
                            [this](const std::string& from, const std::string& to,
                                   const std::string& date) -> std::optional<double> {
                              // Only rates gathered beforehand are consulted; an absent key counts
                              // as no rate and starts no request.
                              const auto it = rates.find(RateKey{from, to, date});
                              if (it == rates.end()) return std::nullopt;
                              return it->second;
                            });
    done(std::move(rows));
  }
};

}  // namespace

std::string_view foreignAmountSourceText(ForeignAmountSource source) {
  switch (source) {
    case ForeignAmountSource::StatementConverted:
      return "statement_converted";
    case ForeignAmountSource::ForeignOnly:
      return "foreign_only";
  }
  return "statement_converted";
}

std::optional<ForeignAmountSource> parseForeignAmountSource(std::string_view text) {
  if (text == "statement_converted") return ForeignAmountSource::StatementConverted;
  if (text == "foreign_only") return ForeignAmountSource::ForeignOnly;
  return std::nullopt;
}

void resolveForeignAmounts(std::vector<ForeignAmount>& rows, const std::string& baseCurrency,
                           const RateLookup& lookup) {
  for (ForeignAmount& row : rows) resolveRow(row, baseCurrency, lookup);
}

std::vector<RateKey> rateKeysNeeded(const std::vector<ForeignAmount>& rows,
                                    const std::string& baseCurrency) {
  std::vector<RateKey> keys;
  for (const ForeignAmount& row : rows) {
    // The same condition under which resolveRow reaches its lookup.
    if (!needsConversion(row, baseCurrency)) continue;
    addKey(keys, RateKey{*row.originalCurrency, baseCurrency, row.date});
  }
  return keys;
}

void resolveStatementAmounts(std::vector<ForeignAmount>& rows, const std::string& statementCurrency,
                             const std::string& baseCurrency, const RateLookup& lookup) {
  for (ForeignAmount& row : rows) resolveStatementRow(row, statementCurrency, baseCurrency, lookup);
}

std::vector<RateKey> rateKeysNeeded(const std::vector<ForeignAmount>& rows,
                                    const std::string& statementCurrency,
                                    const std::string& baseCurrency) {
  if (statementCurrency == baseCurrency) return rateKeysNeeded(rows, baseCurrency);
  std::vector<RateKey> keys;
  for (const ForeignAmount& row : rows) {
    if (printedInBase(row, baseCurrency)) {
      // Only a row without a billed amount needs the statement's rate (for its balance).
      const bool billed = !onlyForeignPrinted(row) &&
                          deriveStatementRate(*row.originalAmount, std::fabs(row.amount));
      if (!billed) addKey(keys, RateKey{statementCurrency, baseCurrency, row.date});
      continue;
    }
    // A row in a third currency needs two rates, for example SEK to GBP and then GBP to USD, added
    // in the order they are used.
    if (needsConversion(row, statementCurrency)) {
      addKey(keys, RateKey{*row.originalCurrency, statementCurrency, row.date});
    }
    // Added even for rows without foreign fields, since their plain amount is in the statement's
    // currency too.
    addKey(keys, RateKey{statementCurrency, baseCurrency, row.date});
  }
  return keys;
}

void resolveForeignAmountsInBackground(std::function<Database&()> database, RateFetcher fetch,
                                       std::string baseCurrency, std::vector<ForeignAmount> rows,
                                       PostTask runOnWorker, PostTask postToApp,
                                       std::function<void(std::vector<ForeignAmount>)> done) {
  // Copied before the call because baseCurrency is moved from there, and the order in which
  // arguments are evaluated is not fixed.
  std::string statementCurrency = baseCurrency;
  resolveStatementAmountsInBackground(
      std::move(database), std::move(fetch), std::move(statementCurrency), std::move(baseCurrency),
      std::move(rows), std::move(runOnWorker), std::move(postToApp), std::move(done));
}

void resolveStatementAmountsInBackground(std::function<Database&()> database, RateFetcher fetch,
                                         std::string statementCurrency, std::string baseCurrency,
                                         std::vector<ForeignAmount> rows, PostTask runOnWorker,
                                         PostTask postToApp,
                                         std::function<void(std::vector<ForeignAmount>)> done) {
  // Held by shared_ptr because the tasks outlive this call; each captures a copy that keeps the
  // job alive until done has run.
  auto job = std::make_shared<BackgroundResolution>();
  job->database = std::move(database);
  job->fetch = std::move(fetch);
  job->statementCurrency = std::move(statementCurrency);
  job->baseCurrency = std::move(baseCurrency);
  job->rows = std::move(rows);
  job->postToApp = std::move(postToApp);
  job->done = std::move(done);

  const std::vector<RateKey> keys =
      rateKeysNeeded(job->rows, job->statementCurrency, job->baseCurrency);
  // Without keys the database is not asked for at all.
  if (!keys.empty()) {
    std::vector<RateKey> failed;
    try {
      job->rates = storedRates(job->database(), keys, failed);
    } catch (const std::exception& e) {
      // The handle itself is not available: no rate can be looked up or cached.
      log::error("[Parser] Failed to fetch exchange rate:", e.what());
      // Marking every key as failed keeps them all out of the fetch below, so the rows are
      // resolved with the statement's own rates at most.
      failed = keys;
    }
    for (const RateKey& key : keys) {
      const bool known =
          job->rates.contains(key) || std::find(failed.begin(), failed.end(), key) != failed.end();
      // Only keys that are neither cached nor failed are fetched; a failed one is treated as not
      // found.
      if (!known) job->missing.push_back(key);
    }
  }

  if (job->missing.empty()) {
    // Even with nothing to fetch, done is reached through postToApp rather than called directly,
    // so callers see one kind of completion.
    job->postToApp([job] { job->finish(); });
    return;
  }
  // The worker touches only the fetcher, the list of keys and the results; the database stays with
  // the app thread.
  runOnWorker([job] {
    job->fetched = fetchRates(job->fetch, job->missing);
    job->postToApp([job] { job->finish(); });
  });
}

}  // namespace kesto
