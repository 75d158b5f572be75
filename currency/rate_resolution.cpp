/*
 * Answers rates from the database first and from the fetcher second, in one blocking call or in
 * three steps that keep database and network work apart. In the split form a failed fetch travels
 * as data in its result, and is logged only when the results are recorded.
 */
#include "currency/rate_resolution.h"

#include <exception>

#include "common/log.h"
#include "currency/exchange_rate_cache.h"

namespace kesto {
namespace {

void logFailure(const std::exception& e) {
  log::error("[Parser] Failed to fetch exchange rate:", e.what());
}

}  // namespace

std::optional<double> resolveRate(Database& db, const RateFetcher& fetch, const std::string& from,
                                  const std::string& to, const std::string& date) {
  try {
    if (auto stored = getStoredRate(db, from, to, date)) return stored;
    const double rate = fetch(from, to, date);
    // Storing comes before returning: if it throws, the fetched rate is dropped and the caller
    // gets nothing.
    storeRate(db, from, to, date, rate, RateSource::Frankfurter);
    return rate;
  } catch (const std::exception& e) {
    logFailure(e);
    return std::nullopt;
  }
}

RateMap storedRates(Database& db, const std::vector<RateKey>& keys, std::vector<RateKey>& failed) {
  RateMap rates;
  try {
    for (const RateKey& key : keys) {
      // A key without a stored rate goes into neither `rates` nor `failed`; its absence from both
      // marks it as still to fetch.
      if (auto rate = getStoredRate(db, key.from, key.to, key.date)) rates.emplace(key, *rate);
    }
  } catch (const std::exception& e) {
    logFailure(e);
    // Hits found before the error are discarded too, so no key is both found and failed.
    failed = keys;
    return {};
  }
  return rates;
}

std::vector<RateFetchResult> fetchRates(const RateFetcher& fetch,
                                        const std::vector<RateKey>& keys) {
  std::vector<RateFetchResult> results;
  for (const RateKey& key : keys) {
    RateFetchResult result{key, std::nullopt, {}};
    // Caught per key, so one failure does not stop the keys after it.
    try {
      result.rate = fetch(key.from, key.to, key.date);
    } catch (const std::exception& e) {
      result.error = e.what();
    }
    results.push_back(std::move(result));
  }
  return results;
}

void recordFetchedRates(Database& db, const std::vector<RateFetchResult>& results, RateMap& rates) {
  for (const RateFetchResult& result : results) {
    if (!result.rate) {
      log::error("[Parser] Failed to fetch exchange rate:", result.error);
      continue;
    }
    try {
      storeRate(db, result.key.from, result.key.to, result.key.date, *result.rate,
                RateSource::Frankfurter);
      // Reached only once the store succeeded; a repeated key takes the later rate.
      rates[result.key] = *result.rate;
    } catch (const std::exception& e) {
      logFailure(e);
    }
  }
}

}  // namespace kesto
