#pragma once

#include "storage/database_service.h"

namespace kesto {

// Sets the database setting "llm_api_key" to the empty text, so that no copy of a key stays
// in the database; runs after every save and clear of the key. App thread only (it uses the
// shared handle). A failure is logged as "Failed to clear the database copy of the API
// key:" and reported by the result, never thrown.
bool blankApiKeyDatabaseRow(DatabaseService& database);

}  // namespace kesto
