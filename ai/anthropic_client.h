#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ai/llm_types.h"

namespace kesto {

// The client of the Anthropic Messages API. Every function here is blocking (one HTTPS
// exchange, or one per page of the model list): call them on a worker, never the app
// thread. `baseUrl` is Config::anthropicBaseUrl ("https://api.anthropic.com" unless
// KESTO_ANTHROPIC_BASE_URL says otherwise); a trailing "/" is allowed.
//
// The key travels only in the "x-api-key" header. It never appears in a log line or an
// error text: should a reply echo it, it is masked before the reply's text is logged or
// put into an error.

// Connection set-up may take this long; a request then has its total time below. Running
// out of either is a "NETWORK_ERROR" like any other request that cannot be made.
inline constexpr std::chrono::seconds kAnthropicConnectTimeout{30};
// A message call has no total limit, since a long answer may take the model many minutes:
// it ends when no byte has moved for this long while sending the request or receiving the
// reply. While the service writes its answer (it sends it in one piece when done), TCP
// keep-alive probes end a connection that died instead.
inline constexpr std::chrono::seconds kMessageStallTimeout{120};
inline constexpr std::chrono::seconds kModelListTimeout{60};
inline constexpr std::chrono::seconds kKeyTestTimeout{60};

// One system prompt and one user message in; the first text block of the reply and the
// stop reason out. Fails (kesto::Error) with:
//  - "NO_API_KEY" when the config's key is empty (nothing is sent);
//  - "NETWORK_ERROR" when the request cannot be made or stalls (`stallTimeout`, shorter
//    only in tests);
//  - "Anthropic API error (<status>): <body>" for a non-2xx reply (also logged as
//    "[LLM] API error:");
//  - "Anthropic API returned empty content" when `content` is not a list or is empty;
//  - "Anthropic API returned no text block" when no block has type "text";
//  - "Anthropic API returned a reply that is not JSON" for an unreadable 2xx body.
LlmResult sendMessage(const std::string& baseUrl, const LlmConfig& config,
                      const std::string& systemText, const std::string& userText,
                      std::chrono::seconds stallTimeout = kMessageStallTimeout);

// What a streamed call reports while it runs, and how it is stopped.
struct StreamProgress {
  // The reply's text so far, after each piece; called on the calling thread.
  std::function<void(const std::string& textSoFar)> onText;
  // Asked while the call runs; true ends it with kesto::Error(kRequestCancelled).
  std::function<bool()> cancelled;
};

// `sendMessage` with the reply streamed: the text arrives in pieces, so progress can be
// shown and rows counted, and the call lasts as long as the service keeps sending; it ends
// only on `stallTimeout` without a byte (pings count), as a "NETWORK_ERROR". A stream that
// ends before the service said the message is complete is a "NETWORK_ERROR" too; an error
// event is "Anthropic API error (stream): <message>". Other failures as `sendMessage`.
LlmResult streamMessage(const std::string& baseUrl, const LlmConfig& config,
                        const std::string& systemText, const std::string& userText,
                        const StreamProgress& progress,
                        std::chrono::seconds stallTimeout = kMessageStallTimeout);

// `sendMessage` without the stop reason.
std::string completeText(const std::string& baseUrl, const LlmConfig& config,
                         const std::string& systemText, const std::string& userText);

// Every model the key may use, paged 1000 at a time, newest first (by `created_at`, as
// text; ties keep the service's order). When the service reports structured-output
// capability for any model, only models that support it are kept; when it reports none, all
// are kept and "[LLM] Models endpoint reported no structured-output capability data —
// showing all models" is logged. Labels are `display_name`, or the id when that is empty.
// Fails with "NO_API_KEY" for an empty key (nothing sent), "NETWORK_ERROR", or
// "Anthropic models API error (<status>)" for a non-2xx page.
std::vector<ModelOption> listModels(const std::string& baseUrl, const std::string& apiKey);

// The outcome of a key test: valid, or invalid with the message to show under the field.
struct ApiKeyTestResult {
  bool valid = false;
  std::optional<std::string> message;  // set when invalid
};

// Tests the given key (not the stored one) with the smallest possible message to the
// key-test model. Never throws: a non-2xx reply gives the service's `error.message`, else
// "HTTP <status>"; a request that cannot be made gives the network failure's reason, else
// "Network error".
ApiKeyTestResult testApiKey(const std::string& baseUrl, const std::string& apiKey);

}  // namespace kesto
