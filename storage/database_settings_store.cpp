/*
 * Reads and writes single rows of the `settings` table as text; both functions fetch the open
 * handle first and so throw while the database is closed.
 */
#include "storage/database_settings_store.h"

namespace kesto {

std::optional<std::string> getSetting(DatabaseService& service, const std::string& key) {
  Database& db = service.getDatabase();
  std::optional<std::string> value;
  // Without a matching row the callback never runs and the value stays unset.
  db.each("SELECT value FROM settings WHERE key = $1", {key},
          [&](const Row& row) { value = row.text(0); });
  return value;
}

void setSetting(DatabaseService& service, const std::string& key, const std::string& value) {
  Database& db = service.getDatabase();
  db.execute("INSERT OR REPLACE INTO settings (key, value) VALUES ($1, $2)", {key, value});
}

}  // namespace kesto
