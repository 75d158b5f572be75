/*
 * Holds the settings, the key's status and the model list on the app thread and answers the page's
 * operations on them. Setters change the held copy, while a save writes the payload to the stores
 * without touching that copy. Keyring calls pass through a queue that runs one job at a time on a
 * worker; each job returns a step that continues on the app thread. Key tests and model fetches go
 * straight to the workers and post their results back. Running counters and a version number keep
 * overlapping work from showing a wrong status.
 */
#include "app/settings_area.h"

#include <exception>
#include <utility>

#include "ai/anthropic_client.h"
#include "ai/api_key_database_row.h"
#include "ai/api_key_storage.h"
#include "ai/model_list.h"
#include "app/settings_currency.h"
#include "app/state_hub.h"
#include "common/error.h"
#include "common/log.h"
#include "currency/currency_format.h"
#include "storage/store_access.h"

namespace kesto {
namespace {

ApiKeyState keyStatus(ApiKeyStatus status, std::optional<std::string> message = std::nullopt) {
  return ApiKeyState{status, std::move(message)};
}

// The held settings as the page sees them. The file's texts were checked against their sets
// when read, so the defaults below stand only for a value nothing could have stored.
template <class View>
void showSettings(const Settings& from, View& to) {
  using contract::parseEnum;
  to.provider = parseEnum<AiProvider>(from.provider).value_or(AiProvider::Anthropic);
  to.model = from.model;
  to.hideRecurring = from.hideRecurring;
  to.baseCurrency = from.baseCurrency;
  // No stored bracket gives none, and so does a text that names no known bracket.
  to.incomeBracket =
      from.incomeBracket ? parseEnum<IncomeBracket>(*from.incomeBracket) : std::nullopt;
  to.householdSize = parseEnum<HouseholdSize>(from.householdSize).value_or(HouseholdSize::Two);
  to.hideBenchmarkCard = from.hideBenchmarkCard;
  to.excludeCreditCardPaymentsOnImport = from.excludeCreditCardPaymentsOnImport;
  to.debugAiProcessing = from.debugAiProcessing;
  to.parallelExtractionCalls = from.parallelExtractionCalls;
}

// The settings a payload writes, in the settings store's terms; the key goes apart.
SettingsChanges changesOf(const SettingsPayload& payload) {
  // Only fields present in the payload become keys here: a payload with just a model yields an
  // object with just "model", and the changes then say nothing about the other settings.
  Json present = Json::object();
  const auto put = [&present](const char* key, const auto& value) {
    // This tests presence, not truth: a hideRecurring of false is present and is written as false.
    if (value) present[key] = contract::toJson(*value);
  };
  put("provider", payload.provider);
  put("model", payload.model);
  put("hideRecurring", payload.hideRecurring);
  put("baseCurrency", payload.baseCurrency);
  put("incomeBracket", payload.incomeBracket);  // sent as null: written as null
  put("householdSize", payload.householdSize);
  put("hideBenchmarkCard", payload.hideBenchmarkCard);
  put("excludeCreditCardPaymentsOnImport", payload.excludeCreditCardPaymentsOnImport);
  put("debugAiProcessing", payload.debugAiProcessing);
  put("parallelExtractionCalls", payload.parallelExtractionCalls);
  SettingsChanges changes = parseSettingsChanges(present);
  // Absent and empty mean different things to save: an absent key leaves the stored one alone, an
  // empty one clears it.
  changes.apiKey = payload.apiKey;
  return changes;
}

}  // namespace

SettingsArea::SettingsArea(SettingsEnvironment env) : env_(std::move(env)) {}

// The handlers keep `this`, so the area must stay alive for as long as the registry or the hub can
// call them.
void SettingsArea::registerWith(OperationRegistry& ops, StateHub& state) {
  namespace c = contract;
  state.publish<c::SettingsArea>([this] { return this->state(); });
  ops.on<c::LoadSettings>([this](Reply<LoadedSettings> done) { load(std::move(done)); });
  ops.on<c::SaveSettings>([this](const SettingsPayload& payload, Reply<c::Empty> done) {
    save(payload, std::move(done));
  });
  ops.on<c::LoadApiKey>([this](Reply<std::optional<std::string>> done) {
    // The blocking read happens on the worker and the reply is given on the app thread. Having no
    // stored key is a successful answer holding no value, not a failure.
    runKeyJob([this, done]() -> AppThreadStep {
      std::optional<std::string> key = env_.apiKeys.loadApiKey();
      return [key = std::move(key), done] { done.ok(key); };
    });
  });
  ops.on<c::LoadModels>(
      [this](const c::LoadModelsArgs& args, Reply<std::vector<ModelOption>> done) {
        loadModels(args.forceRefresh.value_or(false), std::move(done));
      });
  ops.on<c::TestApiKey>([this](const c::ApiKeyArgs& args, Reply<c::Empty> done) {
    runKeyTest(args.apiKey, std::move(done));
  });
  registerSetters(ops);
}

// Each replaces its field in the state only; the page saves with "settings/save".
void SettingsArea::registerSetters(OperationRegistry& ops) {
  namespace c = contract;
  ops.on<c::SetProvider>([this](const c::ProviderArgs& args) {
    settings_.provider = std::string(c::enumText(args.provider));
  });
  ops.on<c::SetModel>([this](const c::ModelArgs& args) { settings_.model = args.model; });
  ops.on<c::SetHideRecurring>(
      [this](const c::HideRecurringArgs& args) { settings_.hideRecurring = args.hideRecurring; });
  ops.on<c::SetBaseCurrency>([this](const c::BaseCurrencyArgs& args) {
    // Checked before the assignment, so a refused code leaves the held currency as it was.
    if (!isBaseCurrencyChoice(args.baseCurrency)) {
      throw Error("Unknown currency: " + args.baseCurrency);
    }
    settings_.baseCurrency = args.baseCurrency;
  });
  ops.on<c::SetIncomeBracket>([this](const c::IncomeBracketArgs& args) {
    // Cleared first, so that a call without a bracket removes the earlier choice.
    settings_.incomeBracket.reset();
    if (args.incomeBracket) settings_.incomeBracket = std::string(c::enumText(*args.incomeBracket));
  });
  ops.on<c::SetHouseholdSize>([this](const c::HouseholdSizeArgs& args) {
    settings_.householdSize = std::string(c::enumText(args.householdSize));
  });
  ops.on<c::SetHideBenchmarkCard>([this](const c::HideBenchmarkCardArgs& args) {
    settings_.hideBenchmarkCard = args.hideBenchmarkCard;
  });
  ops.on<c::SetExcludeCreditCardPaymentsOnImport>(
      [this](const c::ExcludeCreditCardPaymentsArgs& args) {
        settings_.excludeCreditCardPaymentsOnImport = args.excludeCreditCardPaymentsOnImport;
      });
  ops.on<c::SetDebugAiProcessing>([this](const c::DebugAiProcessingArgs& args) {
    settings_.debugAiProcessing = args.debugAiProcessing;
  });
  ops.on<c::SetParallelExtractionCalls>([this](const c::ParallelExtractionCallsArgs& args) {
    // The range is tested before the cast to int: 1 and 8 are accepted, 0 and 9 are refused and
    // the held value stays.
    if (args.parallelExtractionCalls < 1 || args.parallelExtractionCalls > 8) {
      throw Error("Calls at once must be between 1 and 8");
    }
    settings_.parallelExtractionCalls = static_cast<int>(args.parallelExtractionCalls);
  });
  // Goes through setApiKeyState rather than assigning the field, so that the version moves on and
  // a key test still running cannot overwrite the status set here.
  ops.on<c::SetApiKeyState>(
      [this](const c::ApiKeyStateArgs& args) { setApiKeyState(args.apiKeyState); });
}

SettingsState SettingsArea::state() const {
  SettingsState state;
  showSettings(settings_, state);
  state.apiKeyState = apiKeyState_;
  state.availableModels = availableModels_;
  // The offer depends on the key's status as well as on the list, so it is worked out on each call
  // instead of being stored.
  state.offeredModels =
      offeredModels(availableModels_, apiKeyState_.status == ApiKeyStatus::Valid, settings_.model);
  // A counter rather than a flag, because loads may overlap: when the first of two ends, the count
  // falls from 2 to 1 and the page still shows loading.
  state.isLoadingModels = modelLoadsRunning_ > 0;
  state.isLoading = isLoading_;
  state.isSaving = savesRunning_ > 0;
  return state;
}

void SettingsArea::reload() {
  // No page waits for this load, so the completion does nothing but log a failure.
  const Reply<LoadedSettings> done(Completion([](bool ok, Json error) {
    if (!ok) log::error("Failed to load settings:", toJsonText(error));
  }));
  try {
    // load throws when the settings file cannot be read, but reports a later failure through the
    // reply. The catch brings both to the same completion.
    load(done);
  } catch (const std::exception& e) {
    done.fail(e.what());
  }
}

void SettingsArea::repairDatabaseCopies() {
  try {
    restoreSettingsMirror(env_.stores, env_.database, isBaseCurrencyChoice);
  } catch (const std::exception& e) {
    log::error("[Settings] Could not bring the database settings up to date:", e.what());
  }
}

// Works in two halves: the file is read at once, then a key job looks for a stored key. The held
// settings are replaced in the final step on the app thread, so a failed load leaves the earlier
// ones in place.
void SettingsArea::load(Reply<LoadedSettings> done) {
  isLoading_ = true;
  Settings loaded;
  try {
    loaded = loadSettings(env_.stores);
  } catch (const std::exception& e) {
    // Cleared before the rethrow; otherwise the page would go on showing a load that has already
    // ended.
    isLoading_ = false;
    log::error("Failed to load settings:", e.what());
    throw;
  }
  // The key is not tested here: a stored key counts as valid until a test says otherwise.
  runKeyJob([this, loaded = std::move(loaded), done]() -> AppThreadStep {
    // Only the fact that a key exists leaves the worker; the key itself goes neither into the step
    // nor into the reply.
    const bool hasKey = env_.apiKeys.loadApiKey().has_value();
    return [this, loaded, hasKey, done]() mutable {
      loaded.baseCurrency = offeredBaseCurrency(loaded.baseCurrency);
      try {
        // Done before settings_ is assigned, so that a throw leaves the held settings and the
        // formatting currency in agreement.
        setBaseCurrency(loaded.baseCurrency);  // the currency every amount display uses
      } catch (const std::exception& e) {
        isLoading_ = false;
        log::error("Failed to load settings:", e.what());
        done.fail(e.what());
        return;
      }
      settings_ = loaded;
      setApiKeyState(keyStatus(hasKey ? ApiKeyStatus::Valid : ApiKeyStatus::NotConfigured));
      isLoading_ = false;
      // Comes before the reply is filled, so that the page receives the model switched to and not
      // the one just replaced.
      applyAutomaticModelSwitch();
      LoadedSettings result;
      showSettings(settings_, result);
      result.apiKeyState = apiKeyState_;
      done.ok(result);
    };
  });
}

void SettingsArea::writeSettings(const SettingsChanges& changes) {
  // Stands before the first write, so a refused currency stops the whole save and none of the
  // other changes is stored.
  refuseUnofferedBaseCurrency(changes);
  ++savesRunning_;
  try {
    saveSettings(env_.stores, env_.database, changes);
    // The formatting currency follows only after the save succeeded; a failed write therefore does
    // not change how amounts are shown.
    if (auto code = changes.baseCurrency()) setBaseCurrency(*code);
  } catch (...) {
    --savesRunning_;
    throw;
  }
  --savesRunning_;
}

void SettingsArea::save(const SettingsPayload& payload, Reply<contract::Empty> done) {
  const SettingsChanges changes = changesOf(payload);
  // The settings go first: when this throws, the key is not touched and the operation fails. On
  // success the reply waits for the key job if there is one.
  writeSettings(changes);
  if (!changes.apiKey) {
    done.ok();
    return;
  }
  // writeSettings has already given its own count back. This one covers the key job, so the page
  // shows saving until the step below has run.
  ++savesRunning_;
  runKeyJob([this, key = *changes.apiKey, done]() -> AppThreadStep {
    ApiKeySaveResult result;
    if (key.empty()) {
      env_.apiKeys.clearApiKey();
    } else {
      result = env_.apiKeys.saveApiKey(key);
    }
    return [this, result, done] {
      // Runs on the app thread after the keyring call has returned. If that call throws, there is
      // no step and the row stays as it was.
      blankApiKeyDatabaseRow(env_.database);
      if (result.warnUser) env_.toasts.show(ToastType::Warning, kApiKeyNotRememberedWarning);
      --savesRunning_;
      done.ok();
    };
  });
}

void SettingsArea::saveBaseCurrency(const std::string& code) {
  // writeSettings checks the code too, but only after settings_ has been changed; checking here
  // keeps a refused code out of the held settings.
  if (!isBaseCurrencyChoice(code)) throw Error("Unknown currency: " + code);
  settings_.baseCurrency = code;
  // Carries the one field, so saving the currency does not also store other settings that the user
  // has changed but not saved.
  SettingsPayload payload;
  payload.baseCurrency = code;
  writeSettings(changesOf(payload));
}

// The path is app thread, key queue, worker, app thread. The count raised here is lowered in
// `finish`, which both the answer without a key and the fetch end in.
void SettingsArea::loadModels(bool forceRefresh, Reply<std::vector<ModelOption>> done) {
  ++modelLoadsRunning_;
  const auto finish = [this, done](std::optional<std::vector<ModelOption>> models,
                                   const std::string& failure) {
    --modelLoadsRunning_;
    // No value means the fetch failed, and the earlier list is kept. An empty list is a valid
    // answer and replaces it.
    if (!models) {
      log::error("Failed to load models:", failure);
      done.fail(failure);
      return;
    }
    availableModels_ = std::move(*models);
    applyAutomaticModelSwitch();
    done.ok(availableModels_);
  };
  runKeyJob([this, forceRefresh, finish]() -> AppThreadStep {
    std::optional<std::string> key = env_.apiKeys.loadApiKey();
    return [this, key = std::move(key), forceRefresh, finish] {
      if (!key) {
        // Without a key there is nothing to ask the service with, so the list becomes empty and
        // the operation succeeds.
        finish(std::vector<ModelOption>{}, "");
        return;
      }
      // The key is already known here; the fetch itself must not hold up the keyring queue.
      env_.workers.run([this, key = *key, forceRefresh, finish] {
        // Stays without a value when the fetch throws, so `finish` recognises a failure even if
        // the exception's text is empty.
        std::optional<std::vector<ModelOption>> models;
        std::string failure;
        try {
          models =
              listModelsCached(env_.stores, env_.clock, env_.anthropicBaseUrl, key, forceRefresh);
        } catch (const std::exception& e) {
          failure = e.what();
        }
        env_.appThread.post(
            [models = std::move(models), failure, finish] { finish(std::move(models), failure); });
      });
    };
  });
}

void SettingsArea::runKeyTest(const std::string& key, Reply<contract::Empty> done) {
  setApiKeyState(keyStatus(ApiKeyStatus::Testing));
  // Read after the status is set to Testing, because that call moves the version. From version 4,
  // Testing makes it 5 and 5 is remembered; if the status changes again, the version is 6 and this
  // test's result is not shown.
  const uint64_t testedVersion = apiKeyStateVersion_;
  env_.workers.run([this, key, testedVersion, done] {
    ApiKeyTestResult result;
    try {
      result = testApiKey(env_.anthropicBaseUrl, key);
    } catch (const std::exception& e) {
      // A call that throws is treated as an invalid key, with the exception's text as the message.
      result = {false, std::string(e.what())};
    }
    env_.appThread.post([this, result, testedVersion, done] {
      const std::string message = result.message.value_or("Invalid API key");
      if (testedVersion == apiKeyStateVersion_) {
        setApiKeyState(result.valid ? keyStatus(ApiKeyStatus::Valid)
                                    : keyStatus(ApiKeyStatus::Invalid, message));
      }
      // Outside the version check: the caller gets its answer even when a newer status has
      // replaced this test's.
      if (result.valid) {
        done.ok();
      } else {
        done.fail(message);
      }
    });
  });
}

void SettingsArea::runKeyJob(KeyJob job) {
  // The queue and its running flag have no lock, so they are touched on the app thread and the
  // worker sees only the job moved into it.
  keyJobs_.push_back(std::move(job));
  startNextKeyJob();
}

void SettingsArea::startNextKeyJob() {
  // A job already running calls this again when it ends, so a waiting job is not lost by returning
  // here.
  if (keyJobRunning_ || keyJobs_.empty()) return;
  keyJobRunning_ = true;
  KeyJob job = std::move(keyJobs_.front());
  keyJobs_.pop_front();
  env_.workers.run([this, job = std::move(job)] {
    AppThreadStep next;
    try {
      next = job();
    } catch (const std::exception& e) {
      // The job's operation then fails on its own (its reply is dropped unanswered).
      log::error("API key storage job failed:", e.what());
    }
    env_.appThread.post([this, next = std::move(next)] {
      // Cleared before the step runs, so a key job queued by the step can start at once. The call
      // after the step then finds that job running and returns.
      keyJobRunning_ = false;
      if (next) next();
      startNextKeyJob();
    });
  });
}

void SettingsArea::applyAutomaticModelSwitch() {
  const std::optional<ModelOption> next = automaticModelSwitch(availableModels_, settings_.model);
  if (!next) return;
  // The held model changes before the write. If the write fails, the switch still holds for this
  // session and the user is still told.
  settings_.model = next->id;
  try {
    SettingsPayload payload;
    payload.model = next->id;
    saveSettings(env_.stores, env_.database, changesOf(payload));
  } catch (const std::exception& e) {
    log::error("Failed to save settings:", e.what());
  }
  env_.toasts.show(ToastType::Info, modelSwitchedMessage(*next));
}

void SettingsArea::setApiKeyState(ApiKeyState state) {
  // The one place that assigns the status, which is what keeps the version in step with it.
  apiKeyState_ = std::move(state);
  ++apiKeyStateVersion_;
}

// The start-up repair runs while the file is read and keyring asked, and may have put a valid
// code into the file since; without one the default stands.
std::string SettingsArea::offeredBaseCurrency(const std::string& loaded) {
  if (isBaseCurrencyChoice(loaded)) return loaded;
  try {
    const Json repaired = getStoreValue(env_.stores, kSettingsStoreFile, "baseCurrency");
    // The type is tested first, since reading a missing or non-text value as a string would throw.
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

}  // namespace kesto
