/*
 * Loads and saves one list of texts under a single settings key. Loading turns a failed read or a
 * wrong type into an empty list, while saving lets its exception reach the caller.
 */
#include "storage/always_mask_store.h"

#include "common/log.h"
#include "storage/store_access.h"

namespace kesto {
namespace {

constexpr const char* kAlwaysMaskKey = "alwaysMask";

}  // namespace

std::vector<std::string> loadAlwaysMask(KeyValueStores& stores) {
  std::vector<std::string> entries;
  Json value;
  try {
    value = getStoreValue(stores, kSettingsStoreFile, kAlwaysMaskKey);
  } catch (const std::exception& e) {
    log::error("[Settings] Could not read the list of names and addresses to always mask:",
               e.what());
    return entries;
  }
  // Null counts as nothing stored, so it is not logged.
  if (value.is_null()) return entries;
  if (!value.is_array()) {
    log::line("[Settings] Ignoring the stored list to always mask, which is not a list");
    return entries;
  }
  for (const Json& entry : value) {
    // A stored ["a", 5, "b"] gives a and b, in that order.
    if (entry.is_string()) entries.push_back(entry.get<std::string>());
  }
  return entries;
}

void saveAlwaysMask(KeyValueStores& stores, const std::vector<std::string>& entries) {
  // Replaces the whole list, so entries skipped on loading are gone once the loaded list is saved
  // back.
  setStoreValue(stores, kSettingsStoreFile, kAlwaysMaskKey, Json(entries));
}

}  // namespace kesto
