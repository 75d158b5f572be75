#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/database_service.h"

namespace kesto {

// How long the record of outside requests keeps an entry.
inline constexpr int64_t kOutsideRequestKeepMs = 30LL * 24 * 60 * 60 * 1000;

// One recorded request to a machine outside this one. Never its content.
struct RecordedRequest {
  int64_t atMs = 0;  // Unix epoch milliseconds
  std::string host;
  std::string purpose;
  int64_t bytesSent = 0;
  int64_t bytesReceived = 0;
  bool operator==(const RecordedRequest&) const = default;
};

// Stores the request and drops those older than the keeping period before `request.atMs`.
void recordOutsideRequest(DatabaseService& service, const RecordedRequest& request);

// The requests of the keeping period before `nowMs`, newest first.
std::vector<RecordedRequest> listOutsideRequests(DatabaseService& service, int64_t nowMs);

// The exact text a statement's extraction sent to the model (already masked), and the page
// numbers left out as boilerplate.
struct SentStatementText {
  std::string statementId;
  std::string maskedText;
  std::vector<int> droppedPages;
  int64_t sentAtMs = 0;
  bool operator==(const SentStatementText&) const = default;
};

// Replaces what was kept for the statement; gone with the statement's row.
void saveSentStatementText(DatabaseService& service, const SentStatementText& sent);
std::optional<SentStatementText> loadSentStatementText(DatabaseService& service,
                                                       const std::string& statementId);

}  // namespace kesto
