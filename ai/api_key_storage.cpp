/*
 * Guards one API key with a mutex and keeps it in the credential store or, when a write there
 * fails, in runOnlyKey_. Loading tries memory, then the store, then the legacy entry, which it
 * moves into the store. A successful save or a clear drops the memory copy, which would otherwise
 * hide the newer state.
 */
#include "ai/api_key_storage.h"

#include <utility>

#include "ai/legacy_key.h"
#include "common/error.h"
#include "common/log.h"
#include "storage/store_access.h"

namespace kesto {

ApiKeyStorage::ApiKeyStorage(std::unique_ptr<CredentialStore> store, KeyValueStores& keyValueStores)
    : store_(std::move(store)), keyValueStores_(keyValueStores) {}

std::optional<std::string> ApiKeyStorage::loadApiKey() {
  std::lock_guard lock(mutex_);
  if (runOnlyKey_) return runOnlyKey_;
  try {
    std::optional<std::string> key = store_->read();
    if (key && !key->empty()) return key;
    return moveLegacyKey();
  } catch (const std::exception& e) {
    log::error("Failed to load API key:", e.what());
    return std::nullopt;
  }
}

// Runs with mutex_ already held by loadApiKey and must not lock it again, as std::mutex is not
// recursive. What it throws is caught and logged there.
std::optional<std::string> ApiKeyStorage::moveLegacyKey() {
  const Json entry = getStoreValue(keyValueStores_, kKeystoreStoreFile, kLegacyApiKeyEntry);
  if (!entry.is_string() || entry.get_ref<const std::string&>().empty()) return std::nullopt;
  const std::string key = deobfuscateLegacyKey(entry.get<std::string>());
  if (key.empty()) return std::nullopt;
  // Only once the store holds the key may the old copy go.
  store_->write(key);
  deleteStoreValue(keyValueStores_, kKeystoreStoreFile, kLegacyApiKeyEntry);
  log::line("Moved the API key from keystore.json to the credential store");
  return key;
}

ApiKeySaveResult ApiKeyStorage::saveApiKey(const std::string& key) {
  if (key.empty()) {
    // Called before the lock below is taken, because clearApiKey locks the same mutex.
    clearApiKey();
    return {};
  }
  std::lock_guard lock(mutex_);
  try {
    store_->write(key);
    runOnlyKey_.reset();
    return {};
  } catch (const std::exception& e) {
    log::error("Failed to save API key:", e.what());
  }
  log::line("The API key is kept in memory for this run only");
  // From here on loadApiKey returns this key, even if the store still holds an older one.
  runOnlyKey_ = key;
  const bool warnUser = !warned_;
  warned_ = true;
  return {false, warnUser};
}

void ApiKeyStorage::clearApiKey() {
  std::lock_guard lock(mutex_);
  runOnlyKey_.reset();
  try {
    store_->erase();
  } catch (const std::exception& e) {
    log::error("Failed to clear API key:", e.what());
  }
  // A separate try, so that a failing store does not leave the legacy entry behind.
  try {
    deleteStoreValue(keyValueStores_, kKeystoreStoreFile, kLegacyApiKeyEntry);
  } catch (const std::exception& e) {
    log::error("Failed to clear API key:", e.what());
  }
}

bool ApiKeyStorage::keptForThisRunOnly() const {
  std::lock_guard lock(mutex_);
  return runOnlyKey_.has_value();
}

}  // namespace kesto
