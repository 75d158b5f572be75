/*
 * Decides which codes may serve as the base currency by looking them up in the currency table, and
 * registers the operations that list them and change the choice. The saving itself is left to the
 * function in the environment.
 */
#include "app/settings_currency.h"

#include <utility>
#include <vector>

#include "app/contract/settings.h"
#include "common/error.h"
#include "currency/currency_table.h"

namespace kesto {

bool isBaseCurrencyChoice(std::string_view code) {
  return findCurrency(code).has_value();
}

void refuseUnofferedBaseCurrency(const SettingsChanges& changes) {
  // Changes that set no base currency pass; a code that is set must be in the table.
  if (auto code = changes.baseCurrency(); code && !isBaseCurrencyChoice(*code)) {
    throw Error("Unknown currency: " + *code);
  }
}

std::string baseCurrencyChangedMessage(const std::string& code) {
  return "Base currency set to " + code +
         ". Amounts already stored keep the values they were imported with and are not "
         "converted. Statements imported from now on are converted to " +
         code + ".";
}

void registerCurrencyOperations(OperationRegistry& ops, SettingsCurrencyEnvironment env) {
  namespace c = contract;
  ops.on<c::ListCurrencies>([] {
    std::vector<CurrencyOption> list;
    for (const CurrencyInfo& currency : currencyTable()) {
      // The table's texts are copied into strings, so the reply does not depend on the table's
      // storage.
      list.push_back({std::string(currency.code), std::string(currency.name),
                      std::string(currency.symbol), currencyLabel(currency)});
    }
    return list;
  });
  ops.on<c::ChangeBaseCurrency>([env = std::move(env)](const c::BaseCurrencyArgs& args) {
    // Saving comes first: when it throws, the toast is skipped and no change is announced that did
    // not happen.
    env.saveBaseCurrency(args.baseCurrency);
    env.toasts.show(ToastType::Info, baseCurrencyChangedMessage(args.baseCurrency));
  });
}

}  // namespace kesto
