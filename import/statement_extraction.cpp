/*
 * Turns statement text into a ParsedStatement by asking a language model for JSON of a fixed
 * shape. The schema and settings builders produce the LlmConfig, the sender factories wrap the
 * client's calls as plain functions, and the two reading functions at the end combine a config
 * with a sender. A readable first reply ends the work; otherwise one more request goes out, and
 * only then are rows salvaged from the text already received. Nothing is kept between calls, so
 * everything a retry needs is passed along as arguments.
 */
#include "import/statement_extraction.h"

#include <utility>

#include "ai/anthropic_client.h"
#include "common/error.h"
#include "common/http_client.h"
#include "common/log.h"
#include "import/extraction_prompts.h"
#include "import/llm_json.h"

namespace kesto {
namespace {

// Gives the smallest schema node, for example {"type": "string"}. Callers that need more, such as
// an enum or nested properties, add keys to the returned object.
OrderedJson typed(const char* type) {
  return OrderedJson{{"type", type}};
}

// Schema of one element of the transactions array.
OrderedJson transactionSchema() {
  OrderedJson properties;
  properties["date"] = typed("string");
  properties["merchant"] = typed("string");
  properties["description"] = typed("string");
  properties["amount"] = typed("number");
  properties["category"] = typed("string");
  properties["confidence"] = typed("number");
  properties["originalCurrency"] = typed("string");
  properties["originalAmount"] = typed("number");
  OrderedJson source = typed("string");
  source["enum"] = OrderedJson::array({"statement_converted", "foreign_only"});
  properties["amountSource"] = std::move(source);
  OrderedJson side = typed("string");
  side["enum"] = OrderedJson::array({"debit", "credit"});
  properties["side"] = std::move(side);

  OrderedJson schema = typed("object");
  schema["properties"] = std::move(properties);
  // The four properties left out here (originalCurrency, originalAmount, amountSource and side)
  // are optional, so a reply may omit them and still follow the schema.
  schema["required"] =
      OrderedJson::array({"date", "merchant", "description", "amount", "category", "confidence"});
  schema["additionalProperties"] = false;
  return schema;
}

// The complete transactions of a cut-off reply, read as a statement; nothing when none can
// be saved.
std::optional<ParsedStatement> salvageReply(const std::string& replyText) {
  // Two steps can each come back empty: the text may have nothing to cut back to, or the shortened
  // JSON may still not parse as a statement.
  const std::optional<std::string> shortened = salvageTruncatedJson(replyText);
  if (!shortened) return std::nullopt;
  return parseLlmJson(*shortened);
}

}  // namespace

OrderedJson statementResponseSchema() {
  OrderedJson properties;
  properties["institution"] = typed("string");
  properties["accountLastFour"] = typed("string");
  properties["periodStart"] = typed("string");
  properties["periodEnd"] = typed("string");
  properties["openingBalance"] = typed("number");
  properties["closingBalance"] = typed("number");
  properties["currency"] = typed("string");
  OrderedJson kind = typed("string");
  kind["enum"] = OrderedJson::array({"card", "bank"});
  properties["accountType"] = std::move(kind);
  OrderedJson totalProperties;
  for (const char* name :
       {"totalDebits", "totalCredits", "payments", "purchases", "fees", "interest"}) {
    totalProperties[name] = typed("number");
  }
  // This object has no required list, and printedTotals is itself absent from the outer one, so a
  // reply can give some of the totals or none.
  OrderedJson totals = typed("object");
  totals["properties"] = std::move(totalProperties);
  totals["additionalProperties"] = false;
  properties["printedTotals"] = std::move(totals);
  OrderedJson transactions = typed("array");
  transactions["items"] = transactionSchema();
  // Keep this the last property added: OrderedJson holds keys in insertion order, and a reply cut
  // off at the token limit then loses trailing transactions rather than the account and period
  // fields.
  properties["transactions"] = std::move(transactions);

  OrderedJson schema = typed("object");
  schema["properties"] = std::move(properties);
  schema["required"] = OrderedJson::array({"institution", "accountLastFour", "periodStart",
                                           "periodEnd", "openingBalance", "closingBalance",
                                           "currency", "accountType", "transactions"});
  schema["additionalProperties"] = false;
  return schema;
}

LlmConfig structuredReplyConfig(std::optional<std::string> apiKey, std::optional<std::string> model,
                                int maxTokens, OrderedJson schema, std::string purpose) {
  LlmConfig config;
  config.provider = AiProvider::Anthropic;
  // The fallbacks here and for the model replace an absent optional only; a value that is present
  // is used as given, even when blank.
  config.apiKey = std::move(apiKey).value_or("");
  config.model = std::move(model).value_or(kDefaultModelId);
  config.maxTokens = maxTokens;
  config.thinking = ThinkingMode::Disabled;
  config.responseSchema = std::move(schema);
  config.purpose = std::move(purpose);
  return config;
}

LlmConfig extractionConfig(std::optional<std::string> apiKey,
                           std::optional<std::string> modelSetting) {
  return structuredReplyConfig(std::move(apiKey), std::move(modelSetting), kExtractionMaxTokens,
                               statementResponseSchema(), "Statement extraction");
}

std::string statementUserMessage(std::string_view text) {
  std::string message = "<statement>\n";
  message += text;
  message += "\n</statement>";
  return message;
}

MessageSender messagesApiSender(std::string baseUrl) {
  // The lambda owns its copy of the address, so the sender can be stored and called after this
  // function has returned.
  return [baseUrl = std::move(baseUrl)](const LlmConfig& config, const std::string& systemText,
                                        const std::string& userText) {
    return sendMessage(baseUrl, config, systemText, userText);
  };
}

StreamingSender streamingApiSender(std::string baseUrl, std::chrono::seconds stallTimeout) {
  return [baseUrl = std::move(baseUrl), stallTimeout](
             const LlmConfig& config, const std::string& systemText, const std::string& userText,
             const StreamProgress& progress) {
    return streamMessage(baseUrl, config, systemText, userText, progress, stallTimeout);
  };
}

StreamingSender streamingFrom(MessageSender send) {
  return [send = std::move(send)](const LlmConfig& config, const std::string& systemText,
                                  const std::string& userText, const StreamProgress& progress) {
    // Both callbacks are optional, and calling an empty std::function throws, hence the test
    // before each use. Once send has started, nothing looks at the cancellation again until it
    // returns.
    if (progress.cancelled && progress.cancelled()) throw Error(std::string(kRequestCancelled));
    LlmResult result = send(config, systemText, userText);
    if (progress.onText) progress.onText(result.text);
    return result;
  };
}

ParsedStatement extractStatementWithLlm(const std::string& text, const LlmConfig& config,
                                        const std::vector<std::string>& categoryNames,
                                        const MessageSender& send) {
  const std::string userMessage = statementUserMessage(text);
  // An exception from send passes straight through: only a reply that arrived but could not be
  // parsed leads to the second call.
  const LlmResult first = send(config, mainExtractionPrompt(categoryNames), userMessage);
  if (auto statement = parseLlmJson(first.text)) return std::move(*statement);
  return readAfterUnreadableReply(first, userMessage, config, categoryNames, send);
}

// Takes the first reply as an argument, so a caller that obtained it in another way, such as by
// streaming, can share this fallback. It needs the same userMessage, because the second call sends
// it again.
ParsedStatement readAfterUnreadableReply(const LlmResult& first, const std::string& userMessage,
                                         const LlmConfig& config,
                                         const std::vector<std::string>& categoryNames,
                                         const MessageSender& send, bool* salvaged) {
  log::line("[LLM] First parse attempt failed. Response text (first 500 chars): " +
            logPrefix(first.text));
  LlmResult second;
  // A reply cut at the limit would probably be cut there again, so the same prompt is repeated
  // with more room: with extractionConfig, 16000 tokens become 32000. Any other unreadable reply
  // was not short of room, so the limit stays and the prompt changes. The larger limit goes into a
  // copy, leaving the caller's config as it was.
  if (first.stopReason == StopReason::MaxTokens) {
    LlmConfig larger = config;
    larger.maxTokens = kExtractionRetryMaxTokens;
    second = send(larger, mainExtractionPrompt(categoryNames), userMessage);
  } else {
    second = send(config, shortRetryPrompt(categoryNames), userMessage);
  }
  // This return leaves `salvaged` untouched, since the flag is only ever set to true, further
  // down. A caller passing a pointer must initialize its bool to false.
  if (auto statement = parseLlmJson(second.text)) return std::move(*statement);

  // Salvage waits until both replies have failed to parse, because a complete second reply is
  // better than a partial first one. The stop reason is not consulted here: both texts are
  // candidates, and the first is tried only when the second yields nothing.
  std::optional<ParsedStatement> recovered = salvageReply(second.text);
  if (!recovered) recovered = salvageReply(first.text);
  if (recovered) {
    log::line("[LLM] Recovered " + std::to_string(recovered->transactions.size()) +
              " transactions from a truncated response");
    if (salvaged) *salvaged = true;
    return std::move(*recovered);
  }

  log::line("[LLM] Retry parse also failed. Response text (first 500 chars): " +
            logPrefix(second.text));
  throw Error(kExtractionRetryFailed);
}

}  // namespace kesto
