#include "app/settings_area.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "app/app_core.h"
#include "common/error.h"
#include "common/log.h"
#include "currency/currency_format.h"

namespace kesto {
namespace {

const char* const kApiKeyStatuses[] = {"NotConfigured", "Testing", "Valid", "Invalid"};

ApiKeyState apiKeyStateFromJson(const Json& json) {
  if (!json.is_object() || !json.contains("status") || !json["status"].is_string()) {
    throw Error("Field \"apiKeyState\" must be { status, errorMessage }");
  }
  ApiKeyState state;
  state.status = json["status"].get<std::string>();
  if (std::find(std::begin(kApiKeyStatuses), std::end(kApiKeyStatuses), state.status) ==
      std::end(kApiKeyStatuses)) {
    throw Error("Unknown API key status: " + state.status);
  }
  if (json.contains("errorMessage") && !json["errorMessage"].is_null()) {
    if (!json["errorMessage"].is_string()) throw Error("Field \"errorMessage\" must be a text");
    state.errorMessage = json["errorMessage"].get<std::string>();
  }
  return state;
}

}  // namespace

Json ApiKeyState::toJson() const {
  return Json{{"status", status},
              {"errorMessage", errorMessage ? Json(*errorMessage) : Json(nullptr)}};
}

SettingsArea::SettingsArea(AppCore& core) : core_(core) {}

void SettingsArea::registerAll() {
  core_.state().addArea("settings", [this] { return toJson(); });
  registerOperations();
}

Json SettingsArea::toJson() const {
  Json json = settings_.toJson();
  json["apiKeyState"] = apiKeyState_.toJson();
  json["availableModels"] = availableModels_;
  json["isLoadingModels"] = isLoadingModels_;
  json["isLoading"] = isLoading_;
  json["isSaving"] = isSaving_;
  return json;
}

void SettingsArea::registerOperations() {
  OperationRegistry& ops = core_.registry();
  ops.addSync("settings/load", [this](const Json&) { return load(); });
  ops.addSync("settings/save", [this](const Json& args) {
    save(args);
    return Json(nullptr);
  });
  for (const char* field :
       {"provider", "model", "hideRecurring", "baseCurrency", "incomeBracket", "householdSize",
        "hideBenchmarkCard", "excludeCreditCardPaymentsOnImport", "debugAiProcessing"}) {
    addSetter(field);
  }
  ops.addSync("settings/setApiKeyState", [this](const Json& args) {
    if (!args.is_object() || !args.contains("apiKeyState")) {
      throw Error("Missing argument \"apiKeyState\"");
    }
    apiKeyState_ = apiKeyStateFromJson(args["apiKeyState"]);
    return Json(nullptr);
  });
}

// "settings/setBaseCurrency" { baseCurrency }: replaces the field in the state only; the
// page saves with "settings/save".
void SettingsArea::addSetter(const std::string& field) {
  std::string name = "settings/set" + field;
  name[std::string("settings/set").size()] = static_cast<char>(std::toupper(field[0]));
  core_.registry().addSync(name, [this, field](const Json& args) {
    if (!args.is_object() || !args.contains(field)) {
      throw Error("Missing argument \"" + field + "\"");
    }
    const SettingsChanges checked = parseSettingsChanges(Json{{field, args[field]}});
    if (!checked.settings.contains(field)) throw Error("Setting \"" + field + "\" cannot be null");
    applySetting(settings_, field, checked.settings[field]);
    return Json(nullptr);
  });
}

Json SettingsArea::load() {
  isLoading_ = true;
  try {
    Settings loaded = loadSettings(core_.stores());
    ApiKeyState keyState;
    if (hasStoredApiKey()) keyState.status = "Valid";
    mirrorBaseCurrencyIntoFormatter(loaded.baseCurrency);
    settings_ = std::move(loaded);
    apiKeyState_ = std::move(keyState);
    isLoading_ = false;
  } catch (const std::exception& e) {
    isLoading_ = false;
    log::error("Failed to load settings:", e.what());
    throw;
  }
  Json result = settings_.toJson();
  result["apiKeyState"] = apiKeyState_.toJson();
  return result;
}

void SettingsArea::save(const Json& payload) {
  const SettingsChanges changes = parseSettingsChanges(payload);
  isSaving_ = true;
  try {
    saveSettings(core_.stores(), core_.database(), changes);
    if (auto code = changes.baseCurrency()) mirrorBaseCurrencyIntoFormatter(*code);
    if (changes.apiKey) {
      if (changes.apiKey->empty()) {
        removeStoredApiKey();
      } else {
        storeApiKey(*changes.apiKey);
      }
    }
  } catch (...) {
    isSaving_ = false;
    throw;
  }
  isSaving_ = false;
}

void SettingsArea::mirrorBaseCurrencyIntoFormatter(const std::string& code) {
  setBaseCurrency(code);
}

bool SettingsArea::hasStoredApiKey() const {
  return false;
}

void SettingsArea::storeApiKey(const std::string&) {
  throw Error("The API key cannot be stored: no credential store is available yet");
}

void SettingsArea::removeStoredApiKey() {}

}  // namespace kesto
