#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/operations.h"
#include "app/toasts.h"
#include "storage/settings_store.h"

namespace kesto {

// What the Currency section's operations need from the rest of the core.
struct SettingsCurrencyEnvironment {
  // Sets the base currency in the settings and saves it (which also makes it the formatting
  // currency and writes the database setting "base_currency"). Throws kesto::Error with the
  // reason when it cannot.
  std::function<void(const std::string& code)> saveBaseCurrency;
  Toasts& toasts;
};

// The Currency section's operations of the `settings` area: the offered base currencies, and a
// change of the base currency that is saved and then announced: stored amounts keep their
// values (app/contract/settings.h).
void registerCurrencyOperations(OperationRegistry& ops, SettingsCurrencyEnvironment env);

// Whether `code` is one of the offered base currencies (exactly, upper case).
bool isBaseCurrencyChoice(std::string_view code);
// Throws kesto::Error "Unknown currency: eur" when the changes set a base currency that is not
// offered: conversions into it would fail.
void refuseUnofferedBaseCurrency(const SettingsChanges& changes);

// "Base currency set to EUR. Amounts already stored keep the values they were imported with …":
// stored amounts are never converted again.
std::string baseCurrencyChangedMessage(const std::string& code);

}  // namespace kesto
