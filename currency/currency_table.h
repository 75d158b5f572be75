#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// One choice of the base-currency setting. The symbol serves only the settings label;
// formatted amounts take the locale's own symbol for the code.
struct CurrencyInfo {
  std::string_view code;  // ISO 4217, three upper-case letters
  std::string_view name;
  std::string_view symbol;
};

// The eighteen currencies the base currency can be set to, in the order they are offered.
// Transactions may carry any other code as their foreign currency.
const std::vector<CurrencyInfo>& currencyTable();

// The entry for a code of the table, or nothing for any other code.
std::optional<CurrencyInfo> findCurrency(std::string_view code);

// How the settings page shows a choice: "EUR — Euro (€)".
std::string currencyLabel(const CurrencyInfo& currency);

}  // namespace kesto
