/*
 * Turns amounts into display text through ICU number formatters, with a plain decimal text as the
 * fallback when ICU cannot serve the code. An amount passes from formatCurrency to formatterFor,
 * which hands out the kept formatter of that code or has a new one built, and the foreign line is
 * put together on top of the same path. Two pieces of state last for the whole run, each behind
 * its own mutex: the base currency code and the map of formatters.
 */
#include "currency/currency_format.h"

#include <unicode/currunit.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "currency/decimal_text.h"

namespace kesto {
namespace {

using icu::number::LocalizedNumberFormatter;

std::mutex& baseMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hands out a reference to shared state, so a caller must hold baseMutex for as long as it uses
// it.
std::string& baseCode() {
  static std::string code = "USD";
  return code;
}

// Takes the place of ICU's own digits per currency, so KWD, which has three by standard, is shown
// with two as well.
int fractionDigits(std::string_view code) {
  return code == "JPY" || code == "KRW" ? 0 : 2;
}

// ICU alone would also take digits ("US1"); a currency code is three letters, in either case.
bool isWellFormedCode(std::string_view code) {
  if (code.size() != 3) return false;
  for (const char c : code) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

// Null when the code is refused.
std::shared_ptr<const LocalizedNumberFormatter> buildFormatter(std::string_view code) {
  if (!isWellFormedCode(code)) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  // The length is passed along because a string_view need not end in a null character.
  icu::CurrencyUnit unit(icu::StringPiece(code.data(), static_cast<int32_t>(code.size())), status);
  if (U_FAILURE(status)) return nullptr;
  return std::make_shared<const LocalizedNumberFormatter>(
      icu::number::NumberFormatter::with()
          .unit(unit)
          .precision(icu::number::Precision::fixedFraction(fractionDigits(code)))
          .roundingMode(UNUM_ROUND_HALFUP)
          .locale(icu::Locale("en", "US")));
}

// A localized formatter is immutable and may be used from several threads at once; the
// map only guards which ones exist. Refused codes are not kept, so odd input cannot grow
// the map.
std::shared_ptr<const LocalizedNumberFormatter> formatterFor(std::string_view code) {
  static std::mutex mutex;
  // std::less<> lets find compare a string_view directly, without building a std::string for each
  // lookup.
  static std::map<std::string, std::shared_ptr<const LocalizedNumberFormatter>, std::less<>>
      formatters;
  {
    std::lock_guard lock(mutex);
    if (auto it = formatters.find(code); it != formatters.end()) return it->second;
  }
  // Built with the lock released, so other threads can fetch their formatters meanwhile.
  auto formatter = buildFormatter(code);
  if (!formatter) return nullptr;
  std::lock_guard lock(mutex);
  // Two threads may have built the same code at once. emplace then leaves the first entry in place
  // and returns it, so both get the same formatter and the second one is dropped.
  return formatters.emplace(std::string(code), std::move(formatter)).first->second;
}

std::string plainAmount(double amount, std::string_view code) {
  std::string text = fixedDecimals(amount, 2);
  text.append(" ").append(code);
  return text;
}

}  // namespace

std::string baseCurrency() {
  // The returned string is copied while the lock is held; a reference would be read unguarded
  // after it.
  std::lock_guard lock(baseMutex());
  return baseCode();
}

void setBaseCurrency(std::string code) {
  std::lock_guard lock(baseMutex());
  baseCode() = std::move(code);
}

std::string formatCurrency(double amount, std::string_view code) {
  const auto formatter = formatterFor(code);
  if (!formatter) return plainAmount(amount, code);
  UErrorCode status = U_ZERO_ERROR;
  const icu::number::FormattedNumber formatted = formatter->formatDouble(amount, status);
  icu::UnicodeString text = formatted.toString(status);
  // One check covers both calls, since ICU functions do nothing once the status they are given
  // holds a failure.
  if (U_FAILURE(status)) return plainAmount(amount, code);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string formatCurrency(double amount) {
  // The temporary string lives until the whole call has returned, so the view on it stays valid.
  return formatCurrency(amount, baseCurrency());
}

std::string foreignLine(double originalAmount, std::string_view originalCurrency,
                        double exchangeRate) {
  std::string line = formatCurrency(originalAmount, originalCurrency);
  line.append(" ").append(originalCurrency).append(" @ ").append(fixedDecimals(exchangeRate, 4));
  return line;
}

std::optional<std::string> foreignLine(const std::optional<std::string>& originalCurrency,
                                       const std::optional<double>& originalAmount,
                                       const std::optional<double>& exchangeRate) {
  if (!originalCurrency || !originalAmount || !exchangeRate) return std::nullopt;
  return foreignLine(*originalAmount, *originalCurrency, *exchangeRate);
}

}  // namespace kesto
