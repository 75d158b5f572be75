/*
 * Overwrites the API key setting in the database with empty text, turning an exception into a log
 * line and a false result.
 */
#include "ai/api_key_database_row.h"

#include <exception>

#include "common/log.h"
#include "storage/database_settings_store.h"

namespace kesto {

bool blankApiKeyDatabaseRow(DatabaseService& database) {
  try {
    setSetting(database, kDbSettingLlmApiKey, "");
    return true;
  } catch (const std::exception& e) {
    log::error("Failed to clear the database copy of the API key:", e.what());
    return false;
  }
}

}  // namespace kesto
