/*
 * Keeps JSON values with their fetch time and serves them while they are fresh enough. cachedFetch
 * reads the entry, calls `fetch` when it is missing, stale or bypassed, and writes the result
 * back. Exceptions from the store are logged, and a failed read counts as a miss.
 */
#include "storage/cache_store.h"

#include <exception>

#include "common/log.h"
#include "storage/store_access.h"

namespace kesto {

std::optional<CacheEntry> readCacheEntry(KeyValueStores& stores, const std::string& key) {
  try {
    const Json stored = getStoreValue(stores, kCacheStoreFile, key);
    if (!stored.is_object()) return std::nullopt;
    const auto fetchedAt = stored.find("fetchedAtMs");
    // Without a numeric time the age is unknown, so the entry counts as missing.
    if (fetchedAt == stored.end() || !fetchedAt->is_number()) return std::nullopt;
    CacheEntry entry;
    entry.value = stored.contains("value") ? stored.at("value") : Json(nullptr);
    entry.fetchedAtMs = fetchedAt->get<int64_t>();
    return entry;
  } catch (const std::exception& e) {
    log::error("Failed to read cache entry:", e.what());
    return std::nullopt;
  }
}

void writeCacheEntry(KeyValueStores& stores, const Clock& clock, const std::string& key,
                     Json value) {
  try {
    setStoreValue(stores, kCacheStoreFile, key,
                  Json{{"value", std::move(value)}, {"fetchedAtMs", clock.nowMs()}});
  } catch (const std::exception& e) {
    log::error("Failed to write cache entry:", e.what());
  }
}

Json cachedFetch(KeyValueStores& stores, const Clock& clock, const std::string& key,
                 std::chrono::milliseconds timeToLive, bool forceRefresh,
                 const std::function<Json()>& fetch) {
  // Read even for a forced refresh, because the old entry is the fallback if `fetch` fails.
  const std::optional<CacheEntry> entry = readCacheEntry(stores, key);
  // With a time to live of 60,000 ms, an age of 59,999 is served and 60,000 is fetched again.
  if (!forceRefresh && entry && clock.nowMs() - entry->fetchedAtMs < timeToLive.count()) {
    return entry->value;
  }
  Json fresh;
  try {
    fresh = fetch();
  } catch (...) {
    // The old value is returned whatever its age and its time is not renewed, so a stale entry is
    // tried again on the next call.
    if (entry) return entry->value;
    throw;
  }
  writeCacheEntry(stores, clock, key, fresh);
  return fresh;
}

}  // namespace kesto
