/*
 * Translates a rate's source into its stored text and passes the row on to the store.
 */
#include "currency/exchange_rate_cache.h"

namespace kesto {

std::string_view rateSourceText(RateSource source) {
  switch (source) {
    case RateSource::Frankfurter:
      return "frankfurter";
    case RateSource::Statement:
      return "statement";
  }
  return "frankfurter";
}

void storeRate(Database& db, const std::string& from, const std::string& to,
               const std::string& date, double rate, RateSource source) {
  // The std::string argument selects the store's overload rather than this one.
  storeRate(db, from, to, date, rate, std::string(rateSourceText(source)));
}

}  // namespace kesto
