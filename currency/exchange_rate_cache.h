#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "storage/exchange_rate_store.h"

namespace kesto {

class Database;

// Where a rate came from. Only fetched rates are kept in the cache; a rate a statement
// implies belongs to that statement alone.
enum class RateSource { Frankfurter, Statement };

// "frankfurter" / "statement", as stored in `exchange_rates.source`.
std::string_view rateSourceText(RateSource source);

// Inserts or replaces the one row of that pair and day, marked with its source. App thread.
// Reading goes through getStoredRate of the exchange-rate store.
void storeRate(Database& db, const std::string& from, const std::string& to,
               const std::string& date, double rate, RateSource source);

}  // namespace kesto
