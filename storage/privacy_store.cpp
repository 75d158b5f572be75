/*
 * Keeps two records of what left this machine: a log of outside requests and the last text sent
 * for each statement. The log is pruned whenever a request is recorded and filtered again when
 * listed, both with the same keeping period. The page numbers of a sent text are stored as JSON
 * text in one column and checked when read back.
 */
#include "storage/privacy_store.h"

#include "common/error.h"
#include "common/json.h"

namespace kesto {
namespace {

std::vector<int> parsePageList(const std::string& text) {
  const Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  std::vector<int> pages;
  if (parsed.is_array()) {
    for (const Json& page : parsed) {
      // Stopping early leaves fewer pages than entries, which leads to the error: [2, "x"] gives 1
      // of 2. An empty list matches at 0 and is returned.
      if (!page.is_number_integer()) break;
      pages.push_back(page.get<int>());
    }
    if (pages.size() == parsed.size()) return pages;
  }
  throw Error("Stored dropped pages are not a JSON list of numbers: " + text);
}

}  // namespace

void recordOutsideRequest(DatabaseService& service, const RecordedRequest& request) {
  Database& db = service.getDatabase();
  // One transaction, so the new entry and the pruning take effect together or not at all.
  db.transaction([&] {
    db.execute(
        "INSERT INTO outside_requests (at_ms, host, purpose, bytes_sent, bytes_received) "
        "VALUES ($1, $2, $3, $4, $5)",
        {request.atMs, request.host, request.purpose, request.bytesSent, request.bytesReceived});
    db.execute("DELETE FROM outside_requests WHERE at_ms < $1",
               {request.atMs - kOutsideRequestKeepMs});
  });
}

// Filters by age itself, since pruning happens only when a request is recorded and older rows may
// still be there. Requests of the same millisecond are ordered by id, highest first.
std::vector<RecordedRequest> listOutsideRequests(DatabaseService& service, int64_t nowMs) {
  std::vector<RecordedRequest> list;
  service.getDatabase().each(
      "SELECT at_ms, host, purpose, bytes_sent, bytes_received FROM outside_requests "
      "WHERE at_ms >= $1 ORDER BY at_ms DESC, id DESC",
      {nowMs - kOutsideRequestKeepMs}, [&](const Row& row) {
        list.push_back({row.integer(0), row.text(1), row.text(2), row.integer(3), row.integer(4)});
      });
  return list;
}

void saveSentStatementText(DatabaseService& service, const SentStatementText& sent) {
  service.getDatabase().execute(
      "INSERT OR REPLACE INTO sent_statement_texts "
      "(statement_id, masked_text, dropped_pages, sent_at_ms) VALUES ($1, $2, $3, $4)",
      {sent.statementId, sent.maskedText, Json(sent.droppedPages).dump(), sent.sentAtMs});
}

std::optional<SentStatementText> loadSentStatementText(DatabaseService& service,
                                                       const std::string& statementId) {
  // Stays empty when the statement has no row; a damaged page list throws instead.
  std::optional<SentStatementText> found;
  service.getDatabase().each(
      "SELECT masked_text, dropped_pages, sent_at_ms FROM sent_statement_texts "
      "WHERE statement_id = $1",
      {statementId}, [&](const Row& row) {
        found =
            SentStatementText{statementId, row.text(0), parsePageList(row.text(1)), row.integer(2)};
      });
  return found;
}

}  // namespace kesto
