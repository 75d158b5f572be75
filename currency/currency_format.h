#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kesto {

// The base currency the display labels amounts with when no code is given. It starts as
// "USD" for the run; the settings replace it when they are loaded or saved with a base
// currency, and when the user picks another one. Safe from any thread.
std::string baseCurrency();
void setBaseCurrency(std::string code);

// An amount as en-US shows it in the given currency: the locale's symbol, "," grouping, "."
// decimals and a leading minus ("$1,234.50", "CA$1,234.50", "-€12.50"). JPY and KRW show
// no decimals, every other code exactly two; halves round away from zero. A code the
// formatter does not accept gives the amount with two decimals, a space and the code
// ("12.50 XY"). Safe from any thread; formatters are built once per code and shared.
std::string formatCurrency(double amount, std::string_view code);
// The same in the current base currency.
std::string formatCurrency(double amount);

// The line under a converted amount: the foreign amount in its own currency, the code and
// the rate with four decimals ("€50.00 EUR @ 1.0850").
std::string foreignLine(double originalAmount, std::string_view originalCurrency,
                        double exchangeRate);
// The same for a stored transaction's three foreign fields: a line only when all three are
// set, because only then does the row count as converted.
std::optional<std::string> foreignLine(const std::optional<std::string>& originalCurrency,
                                       const std::optional<double>& originalAmount,
                                       const std::optional<double>& exchangeRate);

}  // namespace kesto
