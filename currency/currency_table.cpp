/*
 * Holds the fixed list of currencies offered as base currency and answers lookups and labels from
 * it. The list is built on the first call and shared unchanged by later ones.
 */
#include "currency/currency_table.h"

namespace kesto {

const std::vector<CurrencyInfo>& currencyTable() {
  static const std::vector<CurrencyInfo> table = {
      {"USD", "US Dollar", "$"},
      {"EUR", "Euro", "€"},
      {"GBP", "British Pound", "£"},
      {"CAD", "Canadian Dollar", "CA$"},
      {"AUD", "Australian Dollar", "A$"},
      {"JPY", "Japanese Yen", "¥"},
      {"CHF", "Swiss Franc", "CHF"},
      {"CNY", "Chinese Yuan", "¥"},
      {"INR", "Indian Rupee", "₹"},
      {"BRL", "Brazilian Real", "R$"},
      {"MXN", "Mexican Peso", "MX$"},
      {"KRW", "South Korean Won", "₩"},
      {"SEK", "Swedish Krona", "kr"},
      {"NOK", "Norwegian Krone", "kr"},
      {"NZD", "New Zealand Dollar", "NZ$"},
      {"SGD", "Singapore Dollar", "S$"},
      {"HKD", "Hong Kong Dollar", "HK$"},
      {"TRY", "Turkish Lira", "₺"},
  };
  return table;
}

// The comparison is exact, so "usd" finds nothing. The entry is returned as a copy, whose views
// stay valid because they point at string literals.
std::optional<CurrencyInfo> findCurrency(std::string_view code) {
  for (const CurrencyInfo& currency : currencyTable()) {
    if (currency.code == code) return currency;
  }
  return std::nullopt;
}

std::string currencyLabel(const CurrencyInfo& currency) {
  std::string label;
  label.append(currency.code).append(" — ").append(currency.name);
  label.append(" (").append(currency.symbol).append(")");
  return label;
}

}  // namespace kesto
