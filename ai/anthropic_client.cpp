/*
 * Builds requests for the Messages and Models endpoints, sends them over blocking HTTP and turns
 * the JSON replies into results or an Error. The two message calls share messageBody for the JSON
 * and messageRequest for the address and headers, and part ways at the reply: sendMessage parses
 * one whole body, while streamMessage passes bytes through StreamSink to a MessageStreamReader as
 * they arrive. The model list is fetched page by page, then sorted and filtered. Reply text quoted
 * in a log line or an error here goes through maskKey first. No state is kept between calls.
 */
#include "ai/anthropic_client.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "ai/message_stream.h"
#include "common/error.h"
#include "common/http_client.h"
#include "common/log.h"

namespace kesto {
namespace {

// Shorter keys are test doubles; masking them would garble ordinary text.
constexpr size_t kShortestMaskedKey = 8;

// The path must bring its own leading slash, since all trailing ones are cut from the base:
// "host//" and "/v1/models" give "host/v1/models".
std::string endpoint(const std::string& baseUrl, const char* path) {
  std::string url = baseUrl;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url + path;
}

// Replaces every occurrence of the key, so a reply that echoes it cannot carry it into the
// log or an error text.
std::string maskKey(std::string text, const std::string& apiKey) {
  if (apiKey.size() < kShortestMaskedKey) return text;
  for (size_t at = text.find(apiKey); at != std::string::npos; at = text.find(apiKey, at)) {
    text.replace(at, apiKey.size(), "[API key]");
  }
  return text;
}

std::vector<std::pair<std::string, std::string>> authHeaders(const std::string& apiKey) {
  return {{"x-api-key", apiKey},
          {"anthropic-version", kAnthropicApiVersion},
          {"anthropic-dangerous-direct-browser-access", "true"}};
}

// Sets what the message calls and the key test have in common. The caller still has to choose
// totalTimeout and purpose, which differ between them.
HttpRequest messageRequest(const std::string& baseUrl, const std::string& apiKey,
                           const OrderedJson& body) {
  HttpRequest request;
  request.method = "POST";
  request.url = endpoint(baseUrl, "/v1/messages");
  request.headers = {{"Content-Type", "application/json"}};
  // The temporary list lives until the loop ends, so its pairs can be moved out instead of copied.
  for (auto& header : authHeaders(apiKey)) request.headers.push_back(std::move(header));
  request.body = toJsonText(body);
  request.connectTimeout = kAnthropicConnectTimeout;
  return request;
}

bool isSuccess(long status) {
  return status >= 200 && status < 300;
}

// A missing or non-text stop_reason, and any value not listed here, becomes Other rather than a
// failure, so a reply with an unfamiliar reason is still usable.
StopReason stopReasonFrom(const Json& reply) {
  if (!reply.contains("stop_reason") || !reply["stop_reason"].is_string()) {
    return StopReason::Other;
  }
  const std::string& text = reply["stop_reason"].get_ref<const std::string&>();
  if (text == "max_tokens") return StopReason::MaxTokens;
  if (text == "refusal") return StopReason::Refusal;
  if (text == "end_turn") return StopReason::EndTurn;
  return StopReason::Other;
}

// Works byte by byte, so a UTF-8 character of several bytes becomes several escapes: "a b" gives
// "a%20b" and "é" gives "%C3%A9".
std::string percentEncode(const std::string& text) {
  std::string out;
  // The byte must be unsigned: isalnum is undefined for negative values other than EOF, and a
  // negative char would print as more than two hex digits.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // The percent sign, two hex digits and the terminating null fill these four bytes exactly.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// A value that is not an object also gives the fallback, because contains is false for it. The
// sort in listModels relies on this, as it runs before malformed entries are dropped.
std::string textOr(const Json& object, const char* field, const std::string& fallback) {
  if (object.contains(field) && object[field].is_string()) {
    return object[field].get<std::string>();
  }
  return fallback;
}

// All pages of GET /v1/models, in the order the service gave them.
std::vector<Json> fetchAllModels(const std::string& baseUrl, const std::string& apiKey) {
  std::vector<Json> models;
  // Empty for the first page; after that the last_id of the page before, sent as after_id.
  std::optional<std::string> cursor;
  while (true) {
    HttpRequest request;
    request.url = endpoint(baseUrl, "/v1/models") + "?limit=1000";
    if (cursor) request.url += "&after_id=" + percentEncode(*cursor);
    request.headers = authHeaders(apiKey);
    request.connectTimeout = kAnthropicConnectTimeout;
    // This limit holds for one page, so a list of several pages may take several times as long.
    request.totalTimeout = kModelListTimeout;
    request.purpose = "Model list";
    const HttpResponse response = httpSend(request);
    if (!isSuccess(response.status)) {
      throw Error("Anthropic models API error (" + std::to_string(response.status) + ")");
    }
    // With exceptions turned off, bad JSON yields a discarded value. That is not an object, so it
    // ends in the same error as a page of the wrong shape.
    const Json page = Json::parse(response.body, nullptr, false);
    if (!page.is_object() || !page.contains("data") || !page["data"].is_array()) {
      throw Error("Anthropic models API returned an unreadable model list");
    }
    for (const Json& model : page["data"]) models.push_back(model);

    // Comparing with true, rather than converting to bool, makes a has_more of another type count
    // as false instead of throwing.
    const bool hasMore = page.contains("has_more") && page["has_more"] == true;
    // A page that promises more but carries no text cursor also ends the loop, and the models
    // gathered so far are returned.
    if (!hasMore || !page.contains("last_id") || !page["last_id"].is_string()) break;
    std::string next = page["last_id"].get<std::string>();
    // A service that hands back the same cursor would otherwise be asked forever.
    if (cursor && *cursor == next) {
      log::line("[LLM] Models endpoint repeated its page cursor; stopping at " +
                std::to_string(models.size()) + " models");
      break;
    }
    cursor = std::move(next);
  }
  return models;
}

// Tells whether the service said anything about structured output, not whether the model supports
// it. listModels needs the difference to decide if it can filter at all.
bool hasCapabilityEntry(const Json& model) {
  return model.contains("capabilities") && model["capabilities"].is_object() &&
         model["capabilities"].contains("structured_outputs");
}

bool supportsStructuredOutput(const Json& model) {
  if (!hasCapabilityEntry(model)) return false;
  const Json& entry = model["capabilities"]["structured_outputs"];
  return entry.is_object() && entry.contains("supported") && entry["supported"] == true;
}

// The field order is part of the wire format.
OrderedJson messageBody(const LlmConfig& config, const std::string& systemText,
                        const std::string& userText, bool stream) {
  OrderedJson body;
  body["model"] = config.model;
  body["max_tokens"] = config.maxTokens;
  if (config.thinking) body["thinking"] = OrderedJson{{"type", toText(*config.thinking)}};
  if (config.responseSchema) {
    body["output_config"] = OrderedJson{
        {"format", OrderedJson{{"type", "json_schema"}, {"schema", *config.responseSchema}}}};
  }
  body["system"] = systemText;
  // array() makes this a list holding one message; the inner braces, being pairs that start with a
  // text, become an object.
  body["messages"] = OrderedJson::array({OrderedJson{{"role", "user"}, {"content", userText}}});
  if (stream) body["stream"] = true;
  return body;
}

// Masks the body once and uses that text for both the log line and the error. It never returns, so
// code after a call to it may assume a 2xx status.
[[noreturn]] void failWithReply(long status, const std::string& body, const std::string& apiKey) {
  const std::string code = std::to_string(status);
  const std::string replyText = maskKey(body, apiKey);
  log::line("[LLM] API error: " + code + " " + replyText);
  throw Error("Anthropic API error (" + code + "): " + replyText);
}

// Feeds a streamed reply to its reader, or keeps the body of a failed one for the error.
class StreamSink : public HttpBodySink {
 public:
  explicit StreamSink(MessageStreamReader& reader) : reader_(reader) {}
  // Has to run before write, which chooses where bytes go by this status. Until then status_ is 0,
  // which counts as a failure.
  void begin(long status, std::optional<uint64_t>) override { status_ = status; }
  void write(std::string_view bytes) override {
    if (isSuccess(status_)) {
      reader_.feed(bytes);
    } else if (errorBody_.size() < 64 * 1024) {
      // The size is checked before the append, so the kept text can pass 64 KiB by part of one
      // piece: with 65,535 bytes held, a piece of 16,384 is still added whole, giving 81,919, and
      // later pieces are dropped.
      errorBody_.append(bytes);
    }
  }
  long status() const { return status_; }
  const std::string& errorBody() const { return errorBody_; }

 private:
  // Borrowed, so the reader must outlive the sink; streamMessage declares it first for that
  // reason.
  MessageStreamReader& reader_;
  long status_ = 0;
  std::string errorBody_;
};

}  // namespace

// The reader gathers the text and stop reason while httpSend pushes pieces through the sink. The
// checks afterwards go from the outside in: the HTTP status, then whether the stream was
// completed, then whether it held a text block.
LlmResult streamMessage(const std::string& baseUrl, const LlmConfig& config,
                        const std::string& systemText, const std::string& userText,
                        const StreamProgress& progress, std::chrono::seconds stallTimeout) {
  if (config.apiKey.empty()) throw Error("NO_API_KEY");
  HttpRequest request =
      messageRequest(baseUrl, config.apiKey, messageBody(config, systemText, userText, true));
  // Zero means no total limit, which leaves stallTimeout to end a dead call.
  request.totalTimeout = std::chrono::seconds::zero();
  request.purpose = config.purpose;
  // Events (pings included) keep coming while the model works, so silence is a stall.
  request.stallTimeout = stallTimeout;
  request.cancelled = progress.cancelled;
  MessageStreamReader reader(progress.onText);
  StreamSink sink(reader);
  httpSend(request, sink);
  // Must come before the reader is asked anything: it was fed none of a failed reply, so the
  // service's own error would be lost behind a report of a cut-off stream.
  if (!isSuccess(sink.status())) failWithReply(sink.status(), sink.errorBody(), config.apiKey);
  // A 2xx status only says that the reply began well. If the connection closes early, the partial
  // text is dropped rather than returned as a whole answer.
  if (!reader.finished()) {
    log::line("[LLM] Streamed reply ended before message_stop");
    throw NetworkError("The reply ended before it was complete");
  }
  log::line("[LLM] Streamed response: " + std::to_string(reader.text().size()) +
            " characters of text" +
            (reader.stopReason() == StopReason::MaxTokens ? ", stopped at max_tokens" : ""));
  if (!reader.sawTextBlock()) throw Error("Anthropic API returned no text block");
  return LlmResult{reader.text(), reader.stopReason()};
}

// Each field is checked for its type before use, so an oddly shaped reply ends in one of the
// errors below. The block count and stop reason are logged before the content errors are thrown,
// so the log helps to explain them.
LlmResult sendMessage(const std::string& baseUrl, const LlmConfig& config,
                      const std::string& systemText, const std::string& userText,
                      std::chrono::seconds stallTimeout) {
  if (config.apiKey.empty()) throw Error("NO_API_KEY");

  const OrderedJson body = messageBody(config, systemText, userText, false);
  HttpRequest request = messageRequest(baseUrl, config.apiKey, body);
  request.totalTimeout = std::chrono::seconds::zero();
  request.purpose = config.purpose;
  request.stallTimeout = stallTimeout;
  // The service sends nothing until the whole answer is written, so silence at that stage is
  // normal here, unlike in a stream.
  request.replyMayBeSlow = true;
  const HttpResponse response = httpSend(request);
  if (!isSuccess(response.status)) failWithReply(response.status, response.body, config.apiKey);

  const Json reply = Json::parse(response.body, nullptr, false);
  if (reply.is_discarded()) throw Error("Anthropic API returned a reply that is not JSON");
  // Valid JSON may still be a list or a number. Such a reply counts as zero blocks and fails below
  // as empty content.
  const bool isObject = reply.is_object();
  const StopReason stopReason = isObject ? stopReasonFrom(reply) : StopReason::Other;
  // Points into reply and is valid only as long as it is; null when there is no content field.
  const Json* content = isObject && reply.contains("content") ? &reply["content"] : nullptr;
  const size_t blockCount = content && content->is_array() ? content->size() : 0;
  std::string rawStop = "(absent)";
  if (isObject && reply.contains("stop_reason")) {
    const Json& value = reply["stop_reason"];
    // Logs the value as received, so an unfamiliar reason can be read in the log although
    // stopReason holds only Other.
    rawStop =
        maskKey(value.is_string() ? value.get<std::string>() : toJsonText(value), config.apiKey);
  }
  log::line("[LLM] Response: " + std::to_string(blockCount) +
            " content blocks, stop_reason: " + rawStop);
  if (stopReason == StopReason::MaxTokens) {
    log::line("[LLM] Response truncated at max_tokens — JSON is likely incomplete");
  }

  // Also guards the loop below: a null content gives a count of 0, so it is never dereferenced.
  if (blockCount == 0) throw Error("Anthropic API returned empty content");
  for (const Json& block : *content) {
    if (block.is_object() && block.contains("type") && block["type"] == "text") {
      // A text block without a usable text field gives an empty result, not an error.
      return LlmResult{textOr(block, "text", ""), stopReason};
    }
  }
  throw Error("Anthropic API returned no text block");
}

// A caller that must tell a truncated answer from a whole one needs sendMessage, as the stop
// reason is dropped here.
std::string completeText(const std::string& baseUrl, const LlmConfig& config,
                         const std::string& systemText, const std::string& userText) {
  return sendMessage(baseUrl, config, systemText, userText).text;
}

// Filtering depends on the list as a whole. A model without a capability entry is kept when no
// model has one, but dropped as soon as a single other model does.
std::vector<ModelOption> listModels(const std::string& baseUrl, const std::string& apiKey) {
  if (apiKey.empty()) throw Error("NO_API_KEY");
  std::vector<Json> models = fetchAllModels(baseUrl, apiKey);

  // Timestamps are compared as text; equal ones keep the service's order.
  std::stable_sort(models.begin(), models.end(), [](const Json& a, const Json& b) {
    // A model without a text created_at compares as the empty text, which is less than any other,
    // so it sorts to the end.
    return textOr(a, "created_at", "") > textOr(b, "created_at", "");
  });

  const bool anyCapabilityData = std::any_of(models.begin(), models.end(), hasCapabilityEntry);
  if (!anyCapabilityData) {
    log::line(
        "[LLM] Models endpoint reported no structured-output capability data — showing all "
        "models");
  }

  std::vector<ModelOption> options;
  for (const Json& model : models) {
    // An entry without a text id is skipped on its own instead of failing the whole list.
    if (!model.is_object() || !model.contains("id") || !model["id"].is_string()) continue;
    if (anyCapabilityData && !supportsStructuredOutput(model)) continue;
    ModelOption option;
    option.id = model["id"].get<std::string>();
    option.label = textOr(model, "display_name", "");
    if (option.label.empty()) option.label = option.id;
    // No option is marked when the list lacks the default model.
    option.isDefault = option.id == kDefaultModelId;
    options.push_back(std::move(option));
  }
  return options;
}

ApiKeyTestResult testApiKey(const std::string& baseUrl, const std::string& apiKey) {
  OrderedJson body;
  body["model"] = kKeyTestModelId;
  // One token is enough, because the answer is never read; the status alone decides.
  body["max_tokens"] = 1;
  body["messages"] = OrderedJson::array({OrderedJson{{"role", "user"}, {"content", "hi"}}});

  HttpResponse response;
  try {
    HttpRequest request = messageRequest(baseUrl, apiKey, body);
    request.totalTimeout = kKeyTestTimeout;
    request.purpose = "Key test";
    response = httpSend(request);
  } catch (const NetworkError& e) {
    return {false, e.reason().empty() ? "Network error" : e.reason()};
  }
  if (isSuccess(response.status)) return {true, std::nullopt};

  // Stands unless the reply carries a text error.message: a 401 with an unreadable body gives
  // "HTTP 401".
  std::string message = "HTTP " + std::to_string(response.status);
  const Json reply = Json::parse(response.body, nullptr, false);
  if (reply.is_object() && reply.contains("error") && reply["error"].is_object() &&
      reply["error"].contains("message") && reply["error"]["message"].is_string()) {
    message = maskKey(reply["error"]["message"].get<std::string>(), apiKey);
  }
  return {false, message};
}

}  // namespace kesto
