#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kesto {

// Fetches the rate of one currency pair on one day (base-currency units per foreign unit).
// Blocking: run it on a worker. Throws kesto::Error when there is no usable rate.
using RateFetcher =
    std::function<double(const std::string& from, const std::string& to, const std::string& date)>;

// The address of one day's rate: `baseUrl` + "/" + date + "?from=…&to=…", every part
// percent-encoded. A trailing "/" of the base address is dropped.
std::string frankfurterRateUrl(std::string_view baseUrl, std::string_view from, std::string_view to,
                               std::string_view date);

// One GET to the exchange-rate service at `baseUrl` (no key, no headers); blocking, for a
// worker. Returns `rates[to]` of the JSON reply. Fails with kesto::Error:
//  - "NETWORK_ERROR" when the service cannot be reached (or does not answer in time);
//  - "Frankfurter API error (<status>): <body>" for a status other than 2xx;
//  - "Invalid exchange rate from Frankfurter API for <from> → <to> on <date>" when the
//    reply is not JSON or its rate is missing, not a number or not above 0;
//  - "Invalid date for exchange rate: <date>" without a request when the date is not
//    "YYYY-MM-DD" (it comes from the model and becomes part of the address).
double fetchFrankfurterRate(const std::string& baseUrl, const std::string& from,
                            const std::string& to, const std::string& date);

// `fetchFrankfurterRate` bound to one base address.
RateFetcher frankfurterFetcher(std::string baseUrl);

}  // namespace kesto
