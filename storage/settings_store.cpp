/*
 * Moves the user's settings between the settings file, a Settings value, the payload of a save
 * request and the database. One table, settingFields, gives the type and choices of each key, and
 * loading, checking and saving all walk through it. Loading is lenient and puts defaults in place
 * of bad values, whereas parseSettingsChanges throws; saveSettings expects changes that have
 * passed it. The model and the base currency are also kept in the database, and
 * restoreSettingsMirror brings that copy back in line with the file.
 */
#include "storage/settings_store.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/log.h"
#include "storage/database_settings_store.h"
#include "storage/store_access.h"

namespace kesto {
namespace {

enum class Kind { Text, Flag, OptionalText, CallCount };

constexpr int kMostParallelCalls = 8;

struct SettingField {
  const char* key;
  Kind kind;
  // The allowed values of a text setting; none means any text.
  std::vector<std::string> allowed;
};

// In the order settings are read and written.
const std::array<SettingField, 10>& settingFields() {
  // A new setting needs a row here, a branch in applySetting and an entry in toJson. The count
  // must match the rows: with fewer rows than 10, the rest of the array would hold null keys.
  static const std::array<SettingField, 10> fields{{
      {"provider", Kind::Text, {"anthropic", "openai"}},
      {"model", Kind::Text, {}},
      {"hideRecurring", Kind::Flag, {}},
      {"baseCurrency", Kind::Text, {}},
      {"incomeBracket", Kind::OptionalText, {"under_40k", "40k_75k", "75k_125k", "over_125k"}},
      {"householdSize", Kind::Text, {"1", "2", "3_4", "5_plus"}},
      {"hideBenchmarkCard", Kind::Flag, {}},
      {"excludeCreditCardPaymentsOnImport", Kind::Flag, {}},
      {"debugAiProcessing", Kind::Flag, {}},
      {"parallelExtractionCalls", Kind::CallCount, {}},
  }};
  return fields;
}

bool isAllowed(const SettingField& field, const Json& value) {
  if (field.kind == Kind::CallCount) {
    // Relies on hasType having passed, since get throws on a text. 1 and 8 are accepted, 0 and 9
    // are not.
    const auto calls = value.get<int64_t>();
    return calls >= 1 && calls <= kMostParallelCalls;
  }
  // Flags and a null incomeBracket are not strings and pass, as does any text for a field without
  // choices. For householdSize, "3_4" passes and "3" does not.
  return !value.is_string() || field.allowed.empty() ||
         std::find(field.allowed.begin(), field.allowed.end(), value.get<std::string>()) !=
             field.allowed.end();
}

bool hasType(const Json& value, Kind kind) {
  switch (kind) {
    case Kind::Flag:
      return value.is_boolean();
    case Kind::Text:
      return value.is_string();
    case Kind::OptionalText:
      return value.is_string() || value.is_null();
    case Kind::CallCount:
      // A number written as 4.0 is held as floating point, so it is refused.
      return value.is_number_integer();
  }
  return false;
}

}  // namespace

// Does no checks of its own: a wrong type makes get throw, and an unknown key is ignored without a
// word. loadSettings therefore calls it after hasType and isAllowed.
void applySetting(Settings& s, const std::string& key, const Json& v) {
  if (key == "provider") {
    s.provider = v.get<std::string>();
  } else if (key == "model") {
    s.model = v.get<std::string>();
  } else if (key == "hideRecurring") {
    s.hideRecurring = v.get<bool>();
  } else if (key == "baseCurrency") {
    s.baseCurrency = v.get<std::string>();
  } else if (key == "incomeBracket") {
    s.incomeBracket = v.is_null() ? std::nullopt : std::optional(v.get<std::string>());
  } else if (key == "householdSize") {
    s.householdSize = v.get<std::string>();
  } else if (key == "hideBenchmarkCard") {
    s.hideBenchmarkCard = v.get<bool>();
  } else if (key == "excludeCreditCardPaymentsOnImport") {
    s.excludeCreditCardPaymentsOnImport = v.get<bool>();
  } else if (key == "debugAiProcessing") {
    s.debugAiProcessing = v.get<bool>();
  } else if (key == "parallelExtractionCalls") {
    s.parallelExtractionCalls = v.get<int>();
  }
}

Json Settings::toJson() const {
  // The keys must match those in settingFields. An unset incomeBracket is written as null, which
  // applySetting reads back as unset.
  return Json{{"provider", provider},
              {"model", model},
              {"hideRecurring", hideRecurring},
              {"baseCurrency", baseCurrency},
              {"incomeBracket", incomeBracket ? Json(*incomeBracket) : Json(nullptr)},
              {"householdSize", householdSize},
              {"hideBenchmarkCard", hideBenchmarkCard},
              {"excludeCreditCardPaymentsOnImport", excludeCreditCardPaymentsOnImport},
              {"debugAiProcessing", debugAiProcessing},
              {"parallelExtractionCalls", parallelExtractionCalls}};
}

Settings loadSettings(KeyValueStores& stores) {
  Settings settings;
  try {
    KeyValueStore& file = stores.open(kSettingsStoreFile);
    // Thrown to reach the catch below, so an unreadable file ends in a log line and plain
    // defaults.
    if (auto problem = file.unreadableProblem()) throw Error(*problem);
    for (const SettingField& field : settingFields()) {
      const Json value = getStoreValue(stores, kSettingsStoreFile, field.key);
      if (value.is_null()) continue;  // absent or null: the default
      if (!hasType(value, field.kind)) {
        log::line(std::string("[Settings] Ignoring the stored value of \"") + field.key +
                  "\", which has the wrong type; using its default");
        continue;
      }
      if (!isAllowed(field, value)) {
        log::line(std::string("[Settings] Ignoring the stored value of \"") + field.key +
                  "\", which is not one of its choices; using its default");
        continue;
      }
      applySetting(settings, field.key, value);
    }
  } catch (const std::exception& e) {
    log::error("Failed to load settings store, using defaults:", e.what());
    // A fresh value, because `settings` may already have been filled in part.
    return Settings{};
  }
  return settings;
}

std::optional<std::string> SettingsChanges::baseCurrency() const {
  if (!settings.contains("baseCurrency")) return std::nullopt;
  // The get relies on parseSettingsChanges having let nothing but a text through for this key.
  return settings["baseCurrency"].get<std::string>();
}

SettingsChanges parseSettingsChanges(const Json& payload) {
  if (!payload.is_object()) throw Error("The settings to save must be an object");
  SettingsChanges changes;
  // Walks the known fields rather than the payload, so keys outside the table are dropped without
  // an error.
  for (const SettingField& field : settingFields()) {
    if (!payload.contains(field.key)) continue;
    const Json& value = payload.at(field.key);
    // For incomeBracket null is a value of its own: it goes into the changes and clears the
    // earlier choice.
    if (value.is_null() && field.kind != Kind::OptionalText) continue;  // counts as absent
    if (!hasType(value, field.kind)) {
      throw Error(std::string("Setting \"") + field.key + "\" has the wrong type");
    }
    if (!isAllowed(field, value)) {
      throw Error(std::string("Setting \"") + field.key + "\" cannot be " +
                  (value.is_string() ? "\"" + value.get<std::string>() + "\"" : value.dump()));
    }
    changes.settings[field.key] = value;
  }
  // Kept apart from `settings`, the part that saveSettings writes, so the key does not go into the
  // settings file with the rest.
  if (payload.contains("apiKey") && !payload.at("apiKey").is_null()) {
    if (!payload.at("apiKey").is_string()) throw Error("The API key must be a text");
    changes.apiKey = payload.at("apiKey").get<std::string>();
  }
  return changes;
}

bool saveSettings(KeyValueStores& stores, DatabaseService& database,
                  const SettingsChanges& changes) {
  try {
    for (const SettingField& field : settingFields()) {
      if (!changes.settings.contains(field.key)) continue;
      const Json& value = changes.settings.at(field.key);
      // The file comes first. If the database write after it fails, the loop ends with false but
      // earlier writes stay, and restoreSettingsMirror can later copy the file's value over.
      setStoreValue(stores, kSettingsStoreFile, field.key, value);
      // The import reads these two from the database.
      if (std::string_view(field.key) == "model") {
        setSetting(database, kDbSettingLlmModel, value.get<std::string>());
      } else if (std::string_view(field.key) == "baseCurrency") {
        setSetting(database, kDbSettingBaseCurrency, value.get<std::string>());
      }
    }
  } catch (const std::exception& e) {
    log::error("Failed to save settings:", e.what());
    return false;
  }
  return true;
}

namespace {

// Conversions fail for a base currency outside the offered list, so neither copy may keep one.
void repairBaseCurrency(KeyValueStores& stores, DatabaseService& database,
                        const CurrencyCheck& isBaseCurrency) {
  const Json stored = getStoreValue(stores, kSettingsStoreFile, "baseCurrency");
  const std::optional<std::string> previous = getSetting(database, kDbSettingBaseCurrency);
  const std::string fallback = Settings{}.baseCurrency;
  if (!stored.is_string()) {
    // Without a currency in the file, the loop in restoreSettingsMirror skips this key, so a
    // database value outside the list has to be replaced here.
    if (previous && !isBaseCurrency(*previous)) {
      setSetting(database, kDbSettingBaseCurrency, fallback);
      log::line("[Settings] The database base currency \"" + *previous +
                "\" is not an offered currency; set it to \"" + fallback + "\"");
    }
    return;
  }
  const std::string code = stored.get<std::string>();
  if (isBaseCurrency(code)) return;
  // With an unoffered code in the file and an offered "EUR" in the database, "EUR" is kept; if the
  // database has no offered currency either, the default is used.
  const std::string kept = previous && isBaseCurrency(*previous) ? *previous : fallback;
  // Writes the file alone; the loop in restoreSettingsMirror then copies the value to the database
  // if it differs there.
  setStoreValue(stores, kSettingsStoreFile, "baseCurrency", kept);
  log::line("[Settings] The stored base currency \"" + code +
            "\" is not an offered currency; kept \"" + kept + "\"");
}

}  // namespace

void restoreSettingsMirror(KeyValueStores& stores, DatabaseService& database,
                           const CurrencyCheck& isBaseCurrency) {
  // An unreadable file tells nothing about the chosen values, so the database keeps its own.
  if (stores.open(kSettingsStoreFile).unreadableProblem()) return;
  // Has to precede the loop, which would otherwise copy an unoffered code from the file into the
  // database.
  repairBaseCurrency(stores, database, isBaseCurrency);
  // The same two settings that saveSettings copies; another mirrored one has to be added in both
  // places.
  static constexpr std::array<std::pair<const char*, const char*>, 2> kMirrored{{
      {"model", kDbSettingLlmModel},
      {"baseCurrency", kDbSettingBaseCurrency},
  }};
  for (const auto& [fileKey, databaseKey] : kMirrored) {
    const Json value = getStoreValue(stores, kSettingsStoreFile, fileKey);
    if (!value.is_string()) continue;
    const std::string text = value.get<std::string>();
    // A setting missing from the database equals no text, so it is written as well.
    if (getSetting(database, databaseKey) == text) continue;
    setSetting(database, databaseKey, text);
    log::line(std::string("[Settings] The database setting \"") + databaseKey +
              "\" did not match settings.json; set it to \"" + text + "\"");
  }
}

}  // namespace kesto
