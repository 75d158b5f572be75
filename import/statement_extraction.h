#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/anthropic_client.h"
#include "ai/llm_types.h"
#include "common/json.h"
#include "import/parsed_statement.h"

namespace kesto {

inline constexpr int kExtractionMaxTokens = 16000;
// The token limit of the retry after a reply that was cut at the first limit.
inline constexpr int kExtractionRetryMaxTokens = 32000;

inline constexpr const char* kExtractionRetryFailed =
    "Failed to parse LLM response as valid JSON after retry";

// The JSON schema the reply must follow. `transactions` comes last, which the salvage of a
// cut-off reply relies on.
OrderedJson statementResponseSchema();

// A request for a reply in JSON of `schema`: the key ("" when none), the model (the default
// model when none is set), thinking disabled, the purpose the request log names.
LlmConfig structuredReplyConfig(std::optional<std::string> apiKey, std::optional<std::string> model,
                                int maxTokens, OrderedJson schema, std::string purpose);

// The request settings of an extraction: the stored key ("" when none), the model of the
// database setting (the default model when there is no such setting), 16000 tokens,
// thinking disabled, the response schema.
LlmConfig extractionConfig(std::optional<std::string> apiKey,
                           std::optional<std::string> modelSetting);

// The statement text as the user message: wrapped in <statement> and </statement> lines.
std::string statementUserMessage(std::string_view text);

// One blocking model call: settings, system prompt, user message in; the reply out. Throws
// kesto::Error for failures of the client itself.
using MessageSender = std::function<LlmResult(const LlmConfig&, const std::string& systemText,
                                              const std::string& userText)>;
// `sendMessage` of the Messages API client at `baseUrl`.
MessageSender messagesApiSender(std::string baseUrl);

// One model call whose reply streams in: `progress` sees the text as it arrives and can end
// the call (kesto::Error(kRequestCancelled)). Blocking; throws as MessageSender does.
using StreamingSender =
    std::function<LlmResult(const LlmConfig&, const std::string& systemText,
                            const std::string& userText, const StreamProgress& progress)>;
// `streamMessage` of the Messages API client at `baseUrl`; a call ends only when the service
// has been silent for `stallTimeout`.
StreamingSender streamingApiSender(std::string baseUrl,
                                   std::chrono::seconds stallTimeout = kMessageStallTimeout);
// A blocking sender used where a streaming one is expected: the text is reported once, whole,
// and a cancellation is seen before the call only.
StreamingSender streamingFrom(MessageSender send);

// Has the model extract the statement from prepared (selected and redacted) text: one call
// with the main prompt; when its reply cannot be read, a second call (the main prompt with
// the larger token limit after a cut-off reply, else the short prompt), then the salvage
// of a cut-off reply (second, then first). Blocking: run it on a worker.
//
// Fails with kExtractionRetryFailed when nothing readable came back; failures of the client
// (no key, network, an error status, an empty reply) end it at once, unchanged.
ParsedStatement extractStatementWithLlm(const std::string& text, const LlmConfig& config,
                                        const std::vector<std::string>& categoryNames,
                                        const MessageSender& send);

// What `extractStatementWithLlm` does once the first reply (to `userMessage` with the main
// prompt) could not be read: the second call, then the salvage. `salvaged`, when given, says
// whether the rows came from a cut-off reply (so some may be missing).
ParsedStatement readAfterUnreadableReply(const LlmResult& first, const std::string& userMessage,
                                         const LlmConfig& config,
                                         const std::vector<std::string>& categoryNames,
                                         const MessageSender& send, bool* salvaged = nullptr);

}  // namespace kesto
