#pragma once

#include <string>

#include "common/json.h"

namespace kesto {

class AppCore;

// The Currency section's operations:
//  - "settings/listCurrencies": [{ code, name, symbol, label }] in the order offered;
//  - "settings/changeBaseCurrency" { baseCurrency }: sets and saves the setting (which also
//    makes it the formatting currency and writes the database setting "base_currency"),
//    then tells the user that stored amounts keep their values.
void registerCurrencyOperations(AppCore& core);

// "Base currency set to EUR. Existing transactions are assumed to be in EUR. …"
std::string baseCurrencyChangedMessage(const std::string& code);

}  // namespace kesto
