#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ai/credential_store.h"
#include "storage/kv_store.h"

namespace kesto {

// The warning toast for a key that is kept for this run only.
inline constexpr const char* kApiKeyNotRememberedWarning =
    "No system keyring could be reached, so your API key will not be remembered after Kesto "
    "quits.";

// How "settings/save" should report a saved key.
struct ApiKeySaveResult {
  // False when the keyring could not take the key: it is kept in memory for this run only.
  bool remembered = true;
  // True the first time in the run that a key could be kept in memory only: show
  // kApiKeyNotRememberedWarning as a warning toast then, and not again.
  bool warnUser = false;
};

// The user's API key: loadApiKey / saveApiKey / clearApiKey over the credential store, with
// the one-time move of a key that earlier versions left in "keystore.json".
//
// Blocking (the keyring is a D-Bus call that may wait for an unlock prompt) and
// thread-safe: call it on a worker. None of it touches the database; after saveApiKey and
// clearApiKey, run blankApiKeyDatabaseRow (ai/api_key_database_row.h) on the app thread.
//
// Failures are logged ("Failed to load API key:", "Failed to save API key:", "Failed to
// clear API key:") and never thrown. The key itself is never logged, and never written
// anywhere but the credential store: when that cannot take it, it stays in this object's
// memory until the process ends.
class ApiKeyStorage {
 public:
  ApiKeyStorage(std::unique_ptr<CredentialStore> store, KeyValueStores& keyValueStores);
  ApiKeyStorage(const ApiKeyStorage&) = delete;
  ApiKeyStorage& operator=(const ApiKeyStorage&) = delete;

  // The stored key, or none. A key kept in memory this run comes first. When the store holds
  // no key and "keystore.json" has an "apiKey" entry, that entry is de-obfuscated, written
  // to the store and deleted (it stays in the file if the store cannot take it, so nothing
  // is lost). A failed read counts as no key.
  std::optional<std::string> loadApiKey();

  // Creates or replaces the key. The empty text clears it (as clearApiKey).
  ApiKeySaveResult saveApiKey(const std::string& key);

  // Deletes the key from the store, from memory and, so that it cannot come back on the next
  // load, any legacy "keystore.json" entry.
  void clearApiKey();

  // Whether the current key lives in memory only (the keyring could not take it).
  bool keptForThisRunOnly() const;

 private:
  std::optional<std::string> moveLegacyKey();

  std::unique_ptr<CredentialStore> store_;
  KeyValueStores& keyValueStores_;
  mutable std::mutex mutex_;
  std::optional<std::string> runOnlyKey_;
  bool warned_ = false;
};

}  // namespace kesto
