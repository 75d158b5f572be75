#include "app/settings_area.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include "ai/anthropic_client.h"
#include "ai/api_key_database_row.h"
#include "ai/api_key_storage.h"
#include "ai/model_list.h"
#include "app/app_core.h"
#include "app/settings_currency.h"
#include "app/shell_areas.h"
#include "common/error.h"
#include "common/log.h"
#include "currency/currency_format.h"
#include "storage/store_access.h"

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

ApiKeyState keyStatus(std::string status, std::optional<std::string> message = std::nullopt) {
  ApiKeyState state;
  state.status = std::move(status);
  state.errorMessage = std::move(message);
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
  json["availableModels"] = modelOptionsToJson(availableModels_);
  json["offeredModels"] = modelOptionsToJson(
      offeredModels(availableModels_, apiKeyState_.status == "Valid", settings_.model));
  json["isLoadingModels"] = modelLoadsRunning_ > 0;
  json["isLoading"] = isLoading_;
  json["isSaving"] = savesRunning_ > 0;
  return json;
}

void SettingsArea::registerOperations() {
  OperationRegistry& ops = core_.registry();
  ops.add("settings/load", [this](const Json&, Completion done) { load(std::move(done)); });
  ops.add("settings/save",
          [this](const Json& args, Completion done) { save(args, std::move(done)); });
  ops.add("settings/loadApiKey", [this](const Json&, Completion done) {
    runKeyJob([this, done]() -> AppThreadStep {
      std::optional<std::string> key = core_.apiKeys().loadApiKey();
      return [key = std::move(key), done] { done.ok(key ? Json(*key) : Json(nullptr)); };
    });
  });
  ops.add("settings/loadModels", [this](const Json& args, Completion done) {
    const bool forceRefresh =
        args.is_object() && args.contains("forceRefresh") ? argBool(args, "forceRefresh") : false;
    loadModels(forceRefresh, std::move(done));
  });
  ops.add("settings/testApiKey", [this](const Json& args, Completion done) {
    runKeyTest(argString(args, "apiKey"), std::move(done));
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
    setApiKeyState(apiKeyStateFromJson(args["apiKeyState"]));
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
    refuseUnofferedBaseCurrency(checked);
    applySetting(settings_, field, checked.settings[field]);
    return Json(nullptr);
  });
}

void SettingsArea::load(Completion done) {
  isLoading_ = true;
  Settings loaded;
  try {
    loaded = loadSettings(core_.stores());
  } catch (const std::exception& e) {
    isLoading_ = false;
    log::error("Failed to load settings:", e.what());
    throw;
  }
  // The key is not tested here: a stored key counts as valid until a test says otherwise.
  runKeyJob([this, loaded = std::move(loaded), done]() -> AppThreadStep {
    const bool hasKey = core_.apiKeys().loadApiKey().has_value();
    return [this, loaded, hasKey, done]() mutable {
      loaded.baseCurrency = offeredBaseCurrency(loaded.baseCurrency);
      try {
        mirrorBaseCurrencyIntoFormatter(loaded.baseCurrency);
      } catch (const std::exception& e) {
        isLoading_ = false;
        log::error("Failed to load settings:", e.what());
        done.fail(e.what());
        return;
      }
      settings_ = loaded;
      setApiKeyState(keyStatus(hasKey ? "Valid" : "NotConfigured"));
      isLoading_ = false;
      applyAutomaticModelSwitch();
      Json result = settings_.toJson();
      result["apiKeyState"] = apiKeyState_.toJson();
      done.ok(std::move(result));
    };
  });
}

void SettingsArea::save(const Json& payload, Completion done) {
  const SettingsChanges changes = parseSettingsChanges(payload);
  refuseUnofferedBaseCurrency(changes);
  ++savesRunning_;
  try {
    saveSettings(core_.stores(), core_.database(), changes);
    if (auto code = changes.baseCurrency()) mirrorBaseCurrencyIntoFormatter(*code);
  } catch (...) {
    --savesRunning_;
    throw;
  }
  if (!changes.apiKey) {
    --savesRunning_;
    done.ok();
    return;
  }
  runKeyJob([this, key = *changes.apiKey, done]() -> AppThreadStep {
    ApiKeySaveResult result;
    if (key.empty()) {
      core_.apiKeys().clearApiKey();
    } else {
      result = core_.apiKeys().saveApiKey(key);
    }
    return [this, result, done] {
      blankApiKeyDatabaseRow(core_.database());
      if (result.warnUser) {
        core_.shell().toasts().show(ToastType::Warning, kApiKeyNotRememberedWarning);
      }
      --savesRunning_;
      done.ok();
    };
  });
}

void SettingsArea::loadModels(bool forceRefresh, Completion done) {
  ++modelLoadsRunning_;
  const auto finish = [this, done](std::optional<std::vector<ModelOption>> models,
                                   const std::string& failure) {
    --modelLoadsRunning_;
    if (!models) {
      log::error("Failed to load models:", failure);
      done.fail(failure);
      return;
    }
    availableModels_ = std::move(*models);
    applyAutomaticModelSwitch();
    done.ok(modelOptionsToJson(availableModels_));
  };
  runKeyJob([this, forceRefresh, finish]() -> AppThreadStep {
    std::optional<std::string> key = core_.apiKeys().loadApiKey();
    return [this, key = std::move(key), forceRefresh, finish] {
      if (!key) {
        finish(std::vector<ModelOption>{}, "");
        return;
      }
      // The key is already known here; the fetch itself must not hold up the keyring queue.
      core_.workers().run([this, key = *key, forceRefresh, finish] {
        std::optional<std::vector<ModelOption>> models;
        std::string failure;
        try {
          models = listModelsCached(core_.stores(), core_.clock(), core_.config().anthropicBaseUrl,
                                    key, forceRefresh);
        } catch (const std::exception& e) {
          failure = e.what();
        }
        core_.executor().post(
            [models = std::move(models), failure, finish] { finish(std::move(models), failure); });
      });
    };
  });
}

void SettingsArea::runKeyTest(const std::string& key, Completion done) {
  setApiKeyState(keyStatus("Testing"));
  const uint64_t testedVersion = apiKeyStateVersion_;
  core_.workers().run([this, key, testedVersion, done] {
    ApiKeyTestResult result;
    try {
      result = testApiKey(core_.config().anthropicBaseUrl, key);
    } catch (const std::exception& e) {
      result = {false, std::string(e.what())};
    }
    core_.executor().post([this, result, testedVersion, done] {
      const std::string message = result.message.value_or("Invalid API key");
      if (testedVersion == apiKeyStateVersion_) {
        setApiKeyState(result.valid ? keyStatus("Valid") : keyStatus("Invalid", message));
      }
      if (result.valid) {
        done.ok();
      } else {
        done.fail(message);
      }
    });
  });
}

void SettingsArea::runKeyJob(KeyJob job) {
  keyJobs_.push_back(std::move(job));
  startNextKeyJob();
}

void SettingsArea::startNextKeyJob() {
  if (keyJobRunning_ || keyJobs_.empty()) return;
  keyJobRunning_ = true;
  KeyJob job = std::move(keyJobs_.front());
  keyJobs_.pop_front();
  core_.workers().run([this, job = std::move(job)] {
    AppThreadStep next;
    try {
      next = job();
    } catch (const std::exception& e) {
      // The job's operation then fails on its own (its completion is dropped unanswered).
      log::error("API key storage job failed:", e.what());
    }
    core_.executor().post([this, next = std::move(next)] {
      keyJobRunning_ = false;
      if (next) next();
      startNextKeyJob();
    });
  });
}

void SettingsArea::applyAutomaticModelSwitch() {
  const std::optional<ModelOption> next = automaticModelSwitch(availableModels_, settings_.model);
  if (!next) return;
  settings_.model = next->id;
  try {
    saveSettings(core_.stores(), core_.database(), parseSettingsChanges(Json{{"model", next->id}}));
  } catch (const std::exception& e) {
    log::error("Failed to save settings:", e.what());
  }
  core_.shell().toasts().show(ToastType::Info, modelSwitchedMessage(*next));
}

void SettingsArea::setApiKeyState(ApiKeyState state) {
  apiKeyState_ = std::move(state);
  ++apiKeyStateVersion_;
}

// The start-up repair runs while the file is read and keyring asked, and may have put a valid
// code into the file since; without one the default stands.
std::string SettingsArea::offeredBaseCurrency(const std::string& loaded) {
  if (isBaseCurrencyChoice(loaded)) return loaded;
  try {
    const Json repaired = getStoreValue(core_.stores(), kSettingsStoreFile, "baseCurrency");
    if (repaired.is_string() && isBaseCurrencyChoice(repaired.get<std::string>())) {
      return repaired.get<std::string>();
    }
  } catch (const std::exception& e) {
    log::error("[Settings] Could not read the base currency again:", e.what());
  }
  const std::string fallback = Settings{}.baseCurrency;
  log::line("[Settings] The stored base currency \"" + loaded +
            "\" is not an offered currency; using \"" + fallback + "\"");
  return fallback;
}

void SettingsArea::mirrorBaseCurrencyIntoFormatter(const std::string& code) {
  setBaseCurrency(code);
}

}  // namespace kesto
