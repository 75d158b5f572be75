#pragma once

#include <string>
#include <string_view>

#include "common/json.h"
#include "storage/settings_store.h"

namespace kesto {

class AppCore;

// The Currency section's operations:
//  - "settings/listCurrencies": [{ code, name, symbol, label }] in the order offered;
//  - "settings/changeBaseCurrency" { baseCurrency }: sets and saves the setting (which also
//    makes it the formatting currency and writes the database setting "base_currency"),
//    then tells the user that stored amounts keep their values.
void registerCurrencyOperations(AppCore& core);

// Whether `code` is one of the offered base currencies (exactly, upper case).
bool isBaseCurrencyChoice(std::string_view code);
// Throws kesto::Error "Unknown currency: eur" when the changes set a base currency that is not
// offered: conversions into it would fail.
void refuseUnofferedBaseCurrency(const SettingsChanges& changes);

// "Base currency set to EUR. Existing transactions are assumed to be in EUR. …"
std::string baseCurrencyChangedMessage(const std::string& code);

}  // namespace kesto
