/*
 * Turns a currency pair and a day into one GET and reduces the reply to a single positive number.
 * The date is checked before the address is built, and the JSON is then read step by step without
 * parser exceptions, so every malformed reply ends at the same final throw. Nothing is cached or
 * retried here.
 */
#include "currency/frankfurter_client.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "common/error.h"
#include "common/http_client.h"
#include "common/json.h"

namespace kesto {
namespace {

// The service answers in well under a second; these only keep a hung connection from
// holding an import forever.
constexpr std::chrono::seconds kConnectTimeout{10};
constexpr std::chrono::seconds kTotalTimeout{30};

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Works byte by byte, so a multi-byte UTF-8 character becomes several escapes: "é" gives "%C3%A9".
std::string percentEncode(std::string_view text) {
  std::string out;
  // The bytes must be unsigned: a negative char would be widened to FFFFFFC3 by %02X and cut off
  // by the buffer.
  for (const unsigned char c : text) {
    if (isUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      // Room for "%", two hex digits and the terminating null.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out.append(escaped);
    }
  }
  return out;
}

// Checks the shape and not the calendar: "2024-13-45" passes.
bool isIsoDate(std::string_view date) {
  // The length test comes first so that positions 4 and 7 exist.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  for (size_t i = 0; i < date.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (date[i] < '0' || date[i] > '9') return false;
  }
  return true;
}

}  // namespace

std::string frankfurterRateUrl(std::string_view baseUrl, std::string_view from, std::string_view to,
                               std::string_view date) {
  while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.remove_suffix(1);
  std::string url(baseUrl);
  url.append("/").append(percentEncode(date));
  url.append("?from=").append(percentEncode(from));
  url.append("&to=").append(percentEncode(to));
  return url;
}

double fetchFrankfurterRate(const std::string& baseUrl, const std::string& from,
                            const std::string& to, const std::string& date) {
  if (!isIsoDate(date)) throw Error("Invalid date for exchange rate: " + date);

  HttpRequest request;
  request.url = frankfurterRateUrl(baseUrl, from, to, date);
  request.connectTimeout = kConnectTimeout;
  request.totalTimeout = kTotalTimeout;
  request.followRedirects = true;  // the service has moved before
  request.purpose = "Exchange rates";
  const HttpResponse response = httpSend(request);
  if (response.status < 200 || response.status > 299) {
    throw Error("Frankfurter API error (" + std::to_string(response.status) +
                "): " + response.body);
  }

  // Text that is not JSON gives a discarded value, which is not an object and so reaches the final
  // throw.
  const Json reply = Json::parse(response.body, nullptr, /*allow_exceptions=*/false);
  if (reply.is_object()) {
    const auto rates = reply.find("rates");
    if (rates != reply.end() && rates->is_object()) {
      const auto entry = rates->find(to);
      if (entry != rates->end() && entry->is_number() && entry->get<double>() > 0) {
        return entry->get<double>();
      }
    }
  }
  throw Error("Invalid exchange rate from Frankfurter API for " + from + " → " + to + " on " +
              date);
}

// The closure owns its base address, so the fetcher can outlive the caller's string.
RateFetcher frankfurterFetcher(std::string baseUrl) {
  return [baseUrl = std::move(baseUrl)](const std::string& from, const std::string& to,
                                        const std::string& date) {
    return fetchFrankfurterRate(baseUrl, from, to, date);
  };
}

}  // namespace kesto
