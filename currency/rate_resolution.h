#pragma once

#include <compare>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "currency/frankfurter_client.h"

namespace kesto {

class Database;

// One currency pair on one day: what a rate is looked up, fetched and cached by.
struct RateKey {
  std::string from;
  std::string to;
  std::string date;
  auto operator<=>(const RateKey&) const = default;
};

using RateMap = std::map<RateKey, double>;

// The rate of a pair on a day: the cached one, else one fetched and then cached (source
// "frankfurter"). Any failure (no network, an error status, no usable rate, a database
// error) is logged as "[Parser] Failed to fetch exchange rate: <error>" and gives nothing.
//
// This form runs the fetch on the calling thread, which must also own the database, so it
// suits tools and tests. The import must not hold the app thread during a request: it uses
// the same steps split across threads (`storedRates` → `fetchRates` → `recordFetchedRates`,
// strung together by `resolveForeignAmountsInBackground` in foreign_amount.h).
std::optional<double> resolveRate(Database& db, const RateFetcher& fetch, const std::string& from,
                                  const std::string& to, const std::string& date);

// Step 1, app thread: the cached rates among `keys`. A database failure is logged as for
// `resolveRate`, and every key then counts as failed, so nothing is fetched for it;
// `failed` receives those keys.
RateMap storedRates(Database& db, const std::vector<RateKey>& keys, std::vector<RateKey>& failed);

// The outcome of one fetch: a rate, or the error text.
struct RateFetchResult {
  RateKey key;
  std::optional<double> rate;
  std::string error;
};

// Step 2, a worker: fetches each key once, in order. Touches no database; throws nothing.
std::vector<RateFetchResult> fetchRates(const RateFetcher& fetch, const std::vector<RateKey>& keys);

// Step 3, app thread: caches each fetched rate and adds it to `rates`; logs each failure.
// A rate that cannot be cached is logged and left out, as `resolveRate` would.
void recordFetchedRates(Database& db, const std::vector<RateFetchResult>& results, RateMap& rates);

}  // namespace kesto
