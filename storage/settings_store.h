#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "storage/database_service.h"
#include "storage/kv_store.h"

namespace kesto {

// The user's settings, kept in "settings.json". The defaults are what a missing or null key
// reads as.
struct Settings {
  std::string provider = "anthropic";  // "anthropic" or "openai"
  std::string model = "claude-sonnet-5";
  bool hideRecurring = false;
  std::string baseCurrency = "USD";
  std::optional<std::string> incomeBracket;  // "under_40k", "40k_75k", "75k_125k", "over_125k"
  std::string householdSize = "2";           // "1", "2", "3_4", "5_plus"
  bool hideBenchmarkCard = false;
  bool excludeCreditCardPaymentsOnImport = true;
  bool debugAiProcessing = false;
  // How many model calls one statement's extraction may have in flight (1 to 8).
  int parallelExtractionCalls = 4;

  // The ten settings under their file keys.
  Json toJson() const;
};

// Reads the ten settings. A key that is absent or null takes its default; so does a value
// of the wrong type or a text outside the setting's choices (logged). A file that cannot be read
// gives all defaults and the log line "Failed to load settings store, using defaults:"; the file
// itself is kept and moved aside before anything writes settings again. Reading creates nothing on
// disk.
Settings loadSettings(KeyValueStores& stores);

// What "settings/save" was asked to write: each setting that is present (neither absent nor
// null; `incomeBracket` whenever its key is there, so null can be stored), and the API key.
struct SettingsChanges {
  Json settings = Json::object();  // only the present settings, values checked
  std::optional<std::string> apiKey;
  std::optional<std::string> baseCurrency() const;
};

// Puts one setting, already checked by `parseSettingsChanges`, into the record.
void applySetting(Settings& settings, const std::string& key, const Json& checkedValue);

// Checks the payload; a value of the wrong type or outside its set is refused with a text
// naming it, before anything is written.
SettingsChanges parseSettingsChanges(const Json& payload);

// Writes the present settings to "settings.json" in their fixed order; `model` also writes
// the database setting "llm_model" and `baseCurrency` "base_currency", each right after its
// file write. The first failure is logged as "Failed to save settings:" and ends the writing;
// it is not passed on (the state already shows the new values). Returns whether all were
// written.
bool saveSettings(KeyValueStores& stores, DatabaseService& database,
                  const SettingsChanges& changes);

// Makes the database settings "llm_model" and "base_currency" equal to `model` and
// `baseCurrency` of "settings.json" again where the file holds a text for them (each change
// logged). A save cut short between a file write and its database write (the program killed,
// a failed database write) leaves the two apart, and the import reads the database copy. A
// setting the file does not hold, and an unreadable file, leave the database as it is.
// A base currency that `isBaseCurrency` refuses ("", "eur") is replaced in the file by the
// database's copy when that one is accepted, else by the default "USD", and an unaccepted
// database copy beside a file without one becomes "USD" (each logged with the reason).
// Throws kesto::Error on a database failure.
using CurrencyCheck = std::function<bool(std::string_view code)>;
void restoreSettingsMirror(KeyValueStores& stores, DatabaseService& database,
                           const CurrencyCheck& isBaseCurrency);

}  // namespace kesto
