#include "app/settings_currency.h"

#include "app/app_core.h"
#include "app/shell_areas.h"
#include "common/error.h"
#include "currency/currency_table.h"

namespace kesto {

bool isBaseCurrencyChoice(std::string_view code) {
  return findCurrency(code).has_value();
}

void refuseUnofferedBaseCurrency(const SettingsChanges& changes) {
  if (auto code = changes.baseCurrency(); code && !isBaseCurrencyChoice(*code)) {
    throw Error("Unknown currency: " + *code);
  }
}

std::string baseCurrencyChangedMessage(const std::string& code) {
  return "Base currency set to " + code + ". Existing transactions are assumed to be in " + code +
         ". Foreign currencies will be detected automatically on future imports.";
}

void registerCurrencyOperations(AppCore& core) {
  OperationRegistry& ops = core.registry();
  ops.addSync("settings/listCurrencies", [](const Json&) {
    Json list = Json::array();
    for (const CurrencyInfo& c : currencyTable()) {
      list.push_back(Json{
          {"code", c.code}, {"name", c.name}, {"symbol", c.symbol}, {"label", currencyLabel(c)}});
    }
    return list;
  });
  ops.add("settings/changeBaseCurrency", [&core](const Json& args, Completion done) {
    const std::string code = argString(args, "baseCurrency");
    if (!isBaseCurrencyChoice(code)) throw Error("Unknown currency: " + code);
    const Json change{{"baseCurrency", code}};
    core.registry().invoke(
        "settings/setBaseCurrency", change,
        Completion([&core, change, code, done](bool ok, Json error) {
          if (!ok) {
            done.fail(error.is_string() ? error.get<std::string>() : toJsonText(error));
            return;
          }
          core.registry().invoke(
              "settings/save", change, Completion([&core, code, done](bool saved, Json failure) {
                if (!saved) {
                  done.fail(failure.is_string() ? failure.get<std::string>() : toJsonText(failure));
                  return;
                }
                core.shell().toasts().show(ToastType::Info, baseCurrencyChangedMessage(code));
                done.ok();
              }));
        }));
  });
}

}  // namespace kesto
