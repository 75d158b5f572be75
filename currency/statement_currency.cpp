/*
 * Gathers currency evidence from a statement's text in one left-to-right scan, then weighs it
 * against the model's reading, the account's currency and the base currency. The scan counts clear
 * symbols and codes apart from bare "$" signs, because a bare "$" can back several dollar
 * currencies but never makes one of them the leader.
 */
#include "currency/statement_currency.h"

#include <array>
#include <utility>

#include "currency/currency_table.h"

namespace kesto {
namespace {

struct Marker {
  std::string_view text;
  std::string_view code;
};

// Symbols that name one currency. Longer markers come first: "CA$" must not count as a bare
// "$", nor "₩" as anything else.
constexpr std::array<Marker, 16> kSymbols{{
    {"US$", "USD"},
    {"CA$", "CAD"},
    {"AU$", "AUD"},
    {"NZ$", "NZD"},
    {"HK$", "HKD"},
    {"MX$", "MXN"},
    {"C$", "CAD"},
    {"A$", "AUD"},
    {"S$", "SGD"},
    {"R$", "BRL"},
    {"£", "GBP"},
    {"€", "EUR"},
    {"₹", "INR"},
    {"₩", "KRW"},
    {"₺", "TRY"},
    {"¥", "JPY"},
}};

// The codes a bare "$" can support. BRL is not among them, so only "R$" or the code itself
// supports it.
constexpr std::array<std::string_view, 7> kDollarCurrencies{"USD", "CAD", "AUD", "NZD",
                                                            "HKD", "SGD", "MXN"};

bool isUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool isLetter(char c) {
  return isUpper(c) || (c >= 'a' && c <= 'z');
}

// `at` must not be past the end, or substr throws. Near the end substr returns a shorter piece,
// which simply does not match.
bool startsWithAt(std::string_view text, std::size_t at, std::string_view marker) {
  return text.substr(at, marker.size()) == marker;
}

}  // namespace

bool isCurrencyCode(std::string_view text) {
  return text.size() == 3 && isUpper(text[0]) && isUpper(text[1]) && isUpper(text[2]);
}

bool CurrencyEvidence::supports(std::string_view code) const {
  if (const auto it = mentions.find(std::string(code)); it != mentions.end() && it->second > 0) {
    return true;
  }
  if (bareDollarSigns == 0) return false;
  for (std::string_view dollar : kDollarCurrencies) {
    if (dollar == code) return true;
  }
  return false;
}

// Keeps the two highest counts in one pass. With CAD 2, EUR 3, USD 3, EUR takes the lead and CAD
// becomes second, then USD raises second to 3; the tie gives nothing.
std::optional<std::string> CurrencyEvidence::leader() const {
  std::optional<std::string> best;
  int bestCount = 0;
  int second = 0;
  for (const auto& [code, count] : mentions) {
    if (count > bestCount) {
      second = bestCount;
      bestCount = count;
      best = code;
    } else if (count > second) {
      second = count;
    }
  }
  if (bestCount < 2 || bestCount == second) return std::nullopt;
  return best;
}

CurrencyEvidence currencyEvidence(std::string_view text) {
  CurrencyEvidence evidence;
  std::size_t at = 0;
  while (at < text.size()) {
    bool matched = false;
    // A symbol glued to letters before it ("NZ$" read from the middle) is not taken apart.
    const bool wordStart = at == 0 || !isLetter(text[at - 1]);
    for (const Marker& symbol : kSymbols) {
      // Markers that begin with a letter need a word start, while "£" or "€" also count right
      // after a letter. In "XUS$5" neither "US$" nor "S$" matches, so the "$" is counted as bare.
      if ((wordStart || !isLetter(symbol.text[0])) && startsWithAt(text, at, symbol.text)) {
        ++evidence.mentions[std::string(symbol.code)];
        // Skips the whole marker in bytes, so its "$" is not counted again as a bare one.
        at += symbol.text.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    if (text[at] == '$') {
      ++evidence.bareDollarSigns;
      ++at;
      continue;
    }
    // A code of the table as a word of its own ("22.95 USD", "GBP 12.00").
    if (wordStart && at + 3 <= text.size() && isCurrencyCode(text.substr(at, 3)) &&
        (at + 3 == text.size() || !isLetter(text[at + 3])) && findCurrency(text.substr(at, 3))) {
      // Digits may touch the code: "GBP12" counts, but "GBPS" does not.
      ++evidence.mentions[std::string(text.substr(at, 3))];
      at += 3;
      continue;
    }
    ++at;
  }
  return evidence;
}

StatementCurrencyChoice chooseStatementCurrency(const std::string& modelCurrency,
                                                const CurrencyEvidence& text,
                                                const std::optional<std::string>& accountCurrency,
                                                const std::string& baseCurrency) {
  if (isCurrencyCode(modelCurrency)) {
    // A new account has no currency to contradict the model. With model CAD, a text showing only
    // "$" and account USD, the text supports CAD but the account disagrees, so CAD is returned
    // with a question.
    const bool accountAgrees = !accountCurrency || *accountCurrency == modelCurrency;
    return {modelCurrency, !(text.supports(modelCurrency) && accountAgrees)};
  }
  // Also reached when the model's text is not a code in form, such as "usd".
  if (accountCurrency) return {*accountCurrency, !text.supports(*accountCurrency)};
  // Foreign rows name their currencies too: the base stands while the text shows it at all.
  if (text.supports(baseCurrency)) return {baseCurrency, true};
  if (std::optional<std::string> leader = text.leader()) return {std::move(*leader), true};
  return {baseCurrency, true};
}

}  // namespace kesto
