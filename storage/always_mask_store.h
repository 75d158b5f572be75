#pragma once

#include <string>
#include <vector>

#include "storage/kv_store.h"

namespace kesto {

// The names and addresses the user always wants masked, kept in "settings.json" under
// "alwaysMask" (never in the database, never sent anywhere). A value that is not a list of
// texts reads as empty (logged); entries that are not texts are left out.
std::vector<std::string> loadAlwaysMask(KeyValueStores& stores);
// Throws kesto::Error when the file cannot be written.
void saveAlwaysMask(KeyValueStores& stores, const std::vector<std::string>& entries);

}  // namespace kesto
