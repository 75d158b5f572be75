#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "currency/frankfurter_client.h"
#include "currency/rate_resolution.h"

namespace kesto {

class Database;

// How the billed amount the model read relates to the foreign amount.
enum class ForeignAmountSource {
  StatementConverted,  // "statement_converted": the statement prints a billed amount too
  ForeignOnly,         // "foreign_only": only the foreign value is printed, so `amount` is it
};
std::string_view foreignAmountSourceText(ForeignAmountSource source);
// Nothing for any other text.
std::optional<ForeignAmountSource> parseForeignAmountSource(std::string_view text);

// The confidence a row keeps at most when its foreign amount could not be converted, so
// the review marks it.
inline constexpr double kUnconvertedConfidenceCeiling = 0.3;

// The fields of one extracted transaction that the conversion reads and writes. The import
// copies them from its parsed transaction, resolves, and copies them back; the names are
// the parsed transaction's own.
struct ForeignAmount {
  std::string date;       // "YYYY-MM-DD": the day whose rate applies
  double amount = 0;      // signed billed amount; replaced when the fetched rate wins
  double confidence = 0;  // lowered when no rate is found
  std::optional<std::string> originalCurrency;      // cleared for a base-currency row
  std::optional<double> originalAmount;             // made positive; cleared with the above
  std::optional<ForeignAmountSource> amountSource;  // cleared with the above
  std::optional<double> exchangeRate;               // set when a rate is chosen
  // Set by the resolution: the signed amount in the statement's own currency, the number
  // the statement's balances are made of.
  std::optional<double> statementAmount;

  bool operator==(const ForeignAmount&) const = default;
};

// The rate of a pair on a day, or nothing.
using RateLookup = std::function<std::optional<double>(
    const std::string& from, const std::string& to, const std::string& date)>;

// Converts every row that has both `originalCurrency` and `originalAmount`, in order:
//  - a row in the base currency loses its three foreign fields and keeps its amount;
//  - otherwise the foreign amount is made positive, the statement's implied rate (none for
//    "foreign_only") is checked against the looked-up rate: the statement's rate stands
//    (and the billed amount with it) when the two agree or nothing was found; a fetched
//    rate that disagrees, or stands alone, replaces the amount by foreign amount × rate;
//    either way amounts are cut to cents, and an amount of 0 counts as money out;
//  - with no rate at all the amount stays, `exchangeRate` stays unset and the confidence
//    drops to at most 0.3.
// `lookup` is asked once per foreign row outside the base currency and never otherwise.
void resolveForeignAmounts(std::vector<ForeignAmount>& rows, const std::string& baseCurrency,
                           const RateLookup& lookup);

// The pairs and days `resolveForeignAmounts` will look up for these rows, each once, in
// the order of first use.
std::vector<RateKey> rateKeysNeeded(const std::vector<ForeignAmount>& rows,
                                    const std::string& baseCurrency);

// The rows of a statement kept in `statementCurrency`, brought into the base currency. In
// the base currency it is `resolveForeignAmounts`. Otherwise each row:
//  - printed in the base currency (a dollar purchase on a pound card, dollar base): its
//    amount is the printed one exactly, and it keeps the billed statement amount as its
//    original amount with the rate the two imply;
//  - else is first resolved as `resolveForeignAmounts` does with the statement's currency in
//    place of the base, then its statement amount is converted with the rate of the
//    statement's currency on the row's date. A row of the statement's currency keeps that
//    amount and code as its original; a foreign row keeps its printed foreign amount, and its
//    rate becomes base per foreign unit. Without that rate the amount stays in the statement's
//    currency, the rate unset and the confidence at most 0.3.
// Every row gets `statementAmount`.
void resolveStatementAmounts(std::vector<ForeignAmount>& rows, const std::string& statementCurrency,
                             const std::string& baseCurrency, const RateLookup& lookup);

// The pairs and days `resolveStatementAmounts` may look up, each once, in order of first use.
std::vector<RateKey> rateKeysNeeded(const std::vector<ForeignAmount>& rows,
                                    const std::string& statementCurrency,
                                    const std::string& baseCurrency);

// Runs a task on some thread.
using PostTask = std::function<void(std::function<void()>)>;

// The conversion at import without holding the app thread during a request. Call it on
// the app thread: the cache is read there, the missing rates are fetched (once per pair
// and day) by a task handed to `runOnWorker`, and the results come back through
// `postToApp`, where the new rates are cached, the rows resolved and `done` called with
// them. `done` is always called, also when nothing needed a fetch, and always from a task
// posted to the app thread. `database` is asked for the handle on the app thread only, so a
// handle reopened in the meantime is the one used; when it throws, the failure is logged
// and the rates it was needed for count as not found, as with any other failure of the
// cache. `baseCurrency` is the database setting `base_currency` ("USD" when absent), read
// by the caller. The callables must stay usable until `done` has run.
void resolveForeignAmountsInBackground(std::function<Database&()> database, RateFetcher fetch,
                                       std::string baseCurrency, std::vector<ForeignAmount> rows,
                                       PostTask runOnWorker, PostTask postToApp,
                                       std::function<void(std::vector<ForeignAmount>)> done);
// The same for the rows of a statement in its own currency (`resolveStatementAmounts`).
void resolveStatementAmountsInBackground(std::function<Database&()> database, RateFetcher fetch,
                                         std::string statementCurrency, std::string baseCurrency,
                                         std::vector<ForeignAmount> rows, PostTask runOnWorker,
                                         PostTask postToApp,
                                         std::function<void(std::vector<ForeignAmount>)> done);

}  // namespace kesto
