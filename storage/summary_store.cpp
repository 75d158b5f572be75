/*
 * Stores one generated text per month and one per year, each pair of tables and functions working
 * the same way. Saving uses INSERT OR REPLACE, which depends on month and year being unique keys:
 * a second save for the same period takes the place of the first, and without the key it would add
 * a second row. Reads go through firstText.
 */
#include "storage/summary_store.h"

namespace kesto {
namespace {

// Returns none when no row matches. The test is on the optional, not on its text, so a stored
// empty text counts as found, and rows after the first are ignored.
std::optional<std::string> firstText(Database& db, const char* sql, const SqlParams& params) {
  std::optional<std::string> value;
  db.each(sql, params, [&](const Row& row) {
    if (!value) value = row.text(0);
  });
  return value;
}

}  // namespace

std::optional<std::string> getDigestInsights(DatabaseService& service, const std::string& month) {
  Database& db = service.getDatabase();
  return firstText(db, "SELECT insights FROM digest_insights WHERE month = $1", {month});
}

void saveDigestInsights(DatabaseService& service, const Clock& clock, const std::string& month,
                        const std::string& insights) {
  Database& db = service.getDatabase();
  db.execute(
      "INSERT OR REPLACE INTO digest_insights (month, insights, created_at) VALUES ($1, $2, $3)",
      {month, insights, clock.nowIso()});
}

void deleteDigestInsights(DatabaseService& service, const std::string& month) {
  Database& db = service.getDatabase();
  db.execute("DELETE FROM digest_insights WHERE month = $1", {month});
}

std::optional<std::string> getAnnualSummary(DatabaseService& service, int64_t year) {
  Database& db = service.getDatabase();
  return firstText(db, "SELECT summary FROM annual_report_summaries WHERE year = $1", {year});
}

void saveAnnualSummary(DatabaseService& service, const Clock& clock, int64_t year,
                       const std::string& summary) {
  Database& db = service.getDatabase();
  db.execute(
      "INSERT OR REPLACE INTO annual_report_summaries (year, summary, created_at) "
      "VALUES ($1, $2, $3)",
      {year, summary, clock.nowIso()});
}

void deleteAnnualSummary(DatabaseService& service, int64_t year) {
  Database& db = service.getDatabase();
  db.execute("DELETE FROM annual_report_summaries WHERE year = $1", {year});
}

}  // namespace kesto
