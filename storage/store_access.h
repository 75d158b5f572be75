#pragma once

#include <string>

#include "common/json.h"
#include "storage/kv_store.h"

namespace kesto {

// The key-value files of the data directory.
inline constexpr const char* kSettingsStoreFile = "settings.json";
inline constexpr const char* kCacheStoreFile = "cache.json";
inline constexpr const char* kWindowStateStoreFile = "window-state.json";
inline constexpr const char* kKeystoreStoreFile = "keystore.json";

// The stored value, or null when the key is absent. The file is opened on first use and
// stays open, shared, for the rest of the run.
Json getStoreValue(KeyValueStores& stores, const std::string& file, const std::string& key);
// Stores the value; the file is written at once. Throws kesto::Error when it cannot be.
void setStoreValue(KeyValueStores& stores, const std::string& file, const std::string& key,
                   Json value);
// Removes the key; the file is written at once when the key was there.
void deleteStoreValue(KeyValueStores& stores, const std::string& file, const std::string& key);

}  // namespace kesto
