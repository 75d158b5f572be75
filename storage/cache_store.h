#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/json.h"
#include "storage/kv_store.h"

namespace kesto {

// One value of "cache.json": a fetched value and when it was stored.
struct CacheEntry {
  Json value;
  int64_t fetchedAtMs = 0;  // milliseconds since the epoch
};

// Keys of the cache in use.
inline constexpr const char* kCacheKeyAnthropicModels = "anthropic_models";
inline constexpr const char* kCacheKeyDismissedUpdateNotice = "dismissed_update_notice";

// The entry, or none when the key is absent or the stored value has no numeric
// `fetchedAtMs`. A failure is logged as "Failed to read cache entry:" and reads as none.
std::optional<CacheEntry> readCacheEntry(KeyValueStores& stores, const std::string& key);

// Stores { value, fetchedAtMs: now }. A failure is logged as "Failed to write cache entry:"
// and dropped.
void writeCacheEntry(KeyValueStores& stores, const Clock& clock, const std::string& key,
                     Json value);

// The cached value while it is younger than `timeToLive` (strictly) and no refresh is forced;
// otherwise the result of `fetch`, which is then cached. When `fetch` throws, a cached value
// (fresh or stale) is returned instead; without one the failure is passed on. Blocking as
// long as `fetch` is: call it where `fetch` may block.
Json cachedFetch(KeyValueStores& stores, const Clock& clock, const std::string& key,
                 std::chrono::milliseconds timeToLive, bool forceRefresh,
                 const std::function<Json()>& fetch);

}  // namespace kesto
