#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ai/llm_types.h"
#include "currency/foreign_amount.h"
#include "currency/frankfurter_client.h"
#include "import/group_extraction.h"
#include "import/parsed_statement.h"
#include "import/redaction.h"
#include "import/statement_extraction.h"
#include "storage/database_service.h"

namespace kesto {

// What an extraction needs from the database before the model is asked: the request
// settings and the category names (by sort order) the prompt offers.
struct ExtractionRequest {
  LlmConfig config;
  std::vector<std::string> categoryNames;
  MaskOptions mask;
};

// What an extraction sent to the model: the statement text as masked, and the pages left out
// as boilerplate (numbered from 1).
struct SentToModel {
  std::string maskedText;
  std::vector<int> droppedPages;
};

// App thread. `apiKey` is the stored key (loaded by the caller, off the app thread), or none.
ExtractionRequest prepareExtraction(DatabaseService& service, std::optional<std::string> apiKey);

// Worker: drops boilerplate pages, redacts personal data and has the model extract the
// statement. Touches no database. `sent`, when given, gets what went to the model once a
// request was made, also when the extraction then fails; it is left alone when none was.
ParsedStatement extractFromStatementText(const std::string& rawText,
                                         const ExtractionRequest& request,
                                         const MessageSender& send, SentToModel* sent = nullptr);
// The same with streamed calls: the kept pages are split into groups within
// `control.limits` and read as `extractPageGroups` does, watched and stopped through
// `control`. A statement that fits in one group is sent as one message, as above.
ParsedStatement extractFromStatementText(const std::string& rawText,
                                         const ExtractionRequest& request,
                                         const StreamingSender& send,
                                         const ExtractionControl& control,
                                         SentToModel* sent = nullptr);

// The database setting `base_currency`, "USD" when there is none. App thread.
std::string baseCurrencySetting(DatabaseService& service);

// The whole extraction of one statement's raw text on the calling thread, which must own
// the database: request settings, page selection, redaction, one or two model calls, the
// merchant-rule pass and the resolution of foreign amounts. Blocking, so for tools and
// tests; the import uses `parseStatementInBackground`. Throws kesto::Error as
// `extractStatementWithLlm` does, and for failures of the database.
ParsedStatement parseStatement(DatabaseService& service, const std::string& rawText,
                               std::optional<std::string> apiKey, const MessageSender& send,
                               const RateFetcher& fetchRate, const MaskOptions& mask = {});

// The outcome of `parseStatementInBackground`: a statement, or the error text.
struct StatementParseOutcome {
  std::optional<ParsedStatement> statement;
  std::string error;
  std::optional<SentToModel> sent;  // none when nothing reached the model's request
};

// The passes after the rows are read, on the app thread: the merchant rules, the statement's
// currency (its reading checked against `currencyText`, the text that shows it, and the
// account's earlier statements), then the conversion into the base currency (rates fetched
// by a task handed to `runOnWorker`). `done` is called exactly once, on the app thread.
void finishStatementInBackground(DatabaseService& service, ParsedStatement statement,
                                 const std::string& currencyText, RateFetcher fetchRate,
                                 PostTask runOnWorker, PostTask postToApp,
                                 std::function<void(StatementParseOutcome)> done);

// `parseStatement` without holding the app thread during a request. Call it on the app
// thread: the database is read there, the model call and rate requests run in tasks handed
// to `runOnWorker`, and the rule and currency passes come back through `postToApp`. `done`
// is called exactly once, always from a task posted to the app thread. The service and the
// callables must stay usable until then.
void parseStatementInBackground(DatabaseService& service, std::string rawText,
                                std::optional<std::string> apiKey, MaskOptions mask,
                                MessageSender send, RateFetcher fetchRate, PostTask runOnWorker,
                                PostTask postToApp,
                                std::function<void(StatementParseOutcome)> done);
// The same with streamed calls in page groups, watched and stopped through `control` (its
// callbacks are called on the worker and the call threads). A cancelled extraction ends
// with the error text kRequestCancelled.
void parseStatementInBackground(DatabaseService& service, std::string rawText,
                                std::optional<std::string> apiKey, MaskOptions mask,
                                StreamingSender send, ExtractionControl control,
                                RateFetcher fetchRate, PostTask runOnWorker, PostTask postToApp,
                                std::function<void(StatementParseOutcome)> done);

}  // namespace kesto
