/*
 * Opens the named file's store through KeyValueStores on each call and makes one read, write or
 * removal on it; a missing key and a stored null both read as null.
 */
#include "storage/store_access.h"

#include <utility>

namespace kesto {

Json getStoreValue(KeyValueStores& stores, const std::string& file, const std::string& key) {
  return stores.open(file).get(key).value_or(Json(nullptr));
}

void setStoreValue(KeyValueStores& stores, const std::string& file, const std::string& key,
                   Json value) {
  stores.open(file).set(key, std::move(value));
}

void deleteStoreValue(KeyValueStores& stores, const std::string& file, const std::string& key) {
  stores.open(file).remove(key);
}

}  // namespace kesto
