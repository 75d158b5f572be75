/*
 * Moves anomalies between table rows, Anomaly objects and JSON, and reads the dismissal
 * preferences. Transaction ids share one column: insertAnomaly writes them as JSON text, and
 * parseIdList turns that text back for both listAnomalies and openAnomalyTransactionIds. Columns
 * are matched to fields by position, so a column list and the code beside it must change together.
 * Detection times are compared as text, for sorting and for pruning.
 */
#include "storage/anomaly_store.h"

#include "common/error.h"
#include "storage/json_fields.h"

namespace kesto {
namespace {

std::vector<std::string> parseIdList(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value, which is not an array, so it
  // reaches the same throw as a wrong type.
  const Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  std::vector<std::string> ids;
  if (parsed.is_array()) {
    for (const Json& id : parsed) {
      if (!id.is_string()) break;
      ids.push_back(id.get<std::string>());
    }
    // The loop stops at the first entry that is not a text, so a shorter list means a bad entry:
    // ["a", 7, "b"] collects 1 of 3 and throws, while [] matches at 0 and returns empty.
    if (ids.size() == parsed.size()) return ids;
  }
  throw Error("Stored anomaly transaction ids are not a JSON list of texts: " + std::string(text));
}

}  // namespace

Json Anomaly::toJson() const {
  using jsonfield::orNull;
  // Optional fields go through orNull, so their keys are present in every result.
  return Json{{"id", id},
              {"type", type},
              {"severity", severity},
              {"title", title},
              {"description", description},
              {"transactionIds", transactionIds},
              {"categoryId", orNull(categoryId)},
              {"merchantName", orNull(merchantName)},
              {"amount", orNull(amount)},
              {"detectedAt", detectedAt},
              {"isDismissed", isDismissed},
              {"isRead", isRead}};
}

// Reads the same keys that toJson writes, so the two must change together. The jsonfield helper
// picked for a field decides how a missing or mistyped value is handled.
Anomaly Anomaly::fromJson(const Json& json) {
  using namespace jsonfield;
  Anomaly a;
  a.id = text(json, "id");
  a.type = text(json, "type");
  a.severity = text(json, "severity");
  a.title = text(json, "title");
  a.description = text(json, "description");
  a.transactionIds = textList(json, "transactionIds");
  a.categoryId = optionalText(json, "categoryId");
  a.merchantName = optionalText(json, "merchantName");
  a.amount = optionalNumber(json, "amount");
  a.detectedAt = text(json, "detectedAt");
  a.isDismissed = flag(json, "isDismissed");
  a.isRead = flag(json, "isRead");
  return a;
}

Json AnomalyPreference::toJson() const {
  using jsonfield::orNull;
  return Json{{"id", id},
              {"type", type},
              {"merchantPattern", orNull(merchantPattern)},
              {"categoryId", orNull(categoryId)},
              {"lastDismissed", lastDismissed},
              {"dismissCount", dismissCount}};
}

std::vector<Anomaly> listAnomalies(DatabaseService& service) {
  Database& db = service.getDatabase();
  std::vector<Anomaly> out;
  db.each(
      "SELECT id, type, severity, title, description, transaction_ids, category_id, "
      "merchant_name, amount, detected_at, is_dismissed, is_read FROM anomalies "
      "ORDER BY detected_at DESC",
      {}, [&](const Row& row) {
        Anomaly a;
        a.id = row.text(0);
        a.type = row.text(1);
        a.severity = row.text(2);
        a.title = row.text(3);
        a.description = row.text(4);
        // A throw from here leaves through the row callback, so one bad row costs the whole list,
        // not just itself.
        a.transactionIds = parseIdList(row.textView(5));
        a.categoryId = row.optionalText(6);
        a.merchantName = row.optionalText(7);
        a.amount = row.optionalReal(8);
        a.detectedAt = row.text(9);
        // Flags are stored as integers and only 1 reads as true.
        a.isDismissed = row.integer(10) == 1;
        a.isRead = row.integer(11) == 1;
        out.push_back(std::move(a));
      });
  return out;
}

void insertAnomaly(DatabaseService& service, const Anomaly& a) {
  Database& db = service.getDatabase();
  // A plain INSERT does not replace an existing row. The values must stay in the order of the
  // column list, $1 for id through $12 for is_read.
  db.execute(
      "INSERT INTO anomalies (id, type, severity, title, description, transaction_ids, "
      "category_id, merchant_name, amount, detected_at, is_dismissed, is_read) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
      {a.id, a.type, a.severity, a.title, a.description, toJsonText(Json(a.transactionIds)),
       a.categoryId, a.merchantName, a.amount, a.detectedAt, a.isDismissed, a.isRead});
}

void pruneAnomalies(DatabaseService& service, const Clock& clock, int64_t days) {
  Database& db = service.getDatabase();
  // Days become milliseconds in 64-bit arithmetic; 30 days is 2,592,000,000, more than a 32-bit
  // int holds. The text comparison below follows time only while detected_at has the format
  // formatIsoUtc produces. A row exactly at the cutoff stays.
  const std::string cutoff = formatIsoUtc(clock.nowMs() - days * 24 * 60 * 60 * 1000);
  db.execute("DELETE FROM anomalies WHERE detected_at < $1", {cutoff});
}

std::set<std::string> openAnomalyTransactionIds(DatabaseService& service) {
  Database& db = service.getDatabase();
  std::set<std::string> ids;
  db.each("SELECT transaction_ids FROM anomalies WHERE is_dismissed = 0", {}, [&](const Row& row) {
    // An id named by several open anomalies is kept once. The temporary list lives until the loop
    // ends, so its texts can be moved out.
    for (std::string& id : parseIdList(row.textView(0))) ids.insert(std::move(id));
  });
  return ids;
}

std::vector<AnomalyPreference> listAnomalyPreferences(DatabaseService& service) {
  Database& db = service.getDatabase();
  std::vector<AnomalyPreference> out;
  // There is no ORDER BY, so callers cannot rely on the order of the rows.
  db.each(
      "SELECT id, type, merchant_pattern, category_id, last_dismissed, dismiss_count "
      "FROM anomaly_preferences",
      {}, [&](const Row& row) {
        // The values follow the field order of AnomalyPreference; swapping two text fields there
        // would still compile but mix up the data.
        out.push_back(AnomalyPreference{row.text(0), row.text(1), row.optionalText(2),
                                        row.optionalText(3), row.text(4), row.integer(5)});
      });
  return out;
}

}  // namespace kesto
