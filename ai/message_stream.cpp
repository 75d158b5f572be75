/*
 * Turns byte chunks of any size into lines, lines into events and events into the state of the
 * reply. feed buffers input in pending_ and gathers "data:" payloads in data_; a blank line passes
 * the gathered payload to handleEvent, which parses it and updates the text, the stop reason or
 * the finished flag. Both buffers outlive a call, so a chunk may end anywhere, even inside a
 * character.
 */
#include "ai/message_stream.h"

#include "common/error.h"
#include "common/json.h"

namespace kesto {
namespace {

StopReason stopReasonOf(const std::string& text) {
  if (text == "max_tokens") return StopReason::MaxTokens;
  if (text == "refusal") return StopReason::Refusal;
  if (text == "end_turn") return StopReason::EndTurn;
  return StopReason::Other;
}

// Null for a value that is not an object as well as for a missing key, so lookups on replies of
// unexpected shape need no exception handling. The pointer refers into the object and lives no
// longer than it.
const Json* field(const Json& object, const char* name) {
  return object.is_object() && object.contains(name) ? &object[name] : nullptr;
}

}  // namespace

void MessageStreamReader::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t start = 0;
  for (auto end = pending_.find('\n', start); end != std::string::npos;
       end = pending_.find('\n', start)) {
    // This view points into pending_, so the buffer must stay unchanged until the loop is over;
    // the consumed part is erased once, after it.
    std::string_view line(pending_.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      // A blank line ends the event.
      if (!data_.empty()) {
        const std::string data = std::move(data_);
        // A moved-from string has no guaranteed content, so it is emptied explicitly before the
        // next event's lines are added.
        data_.clear();
        handleEvent(data);
      }
    } else if (line.substr(0, 5) == "data:") {
      auto value = line.substr(5);
      if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      if (!data_.empty()) data_.push_back('\n');
      data_.append(value);
    }
    // "event:" lines repeat the data's own "type"; comments and ids are not needed.
  }
  // Keeps only the unfinished line: after "data: x\nda", start is 8 and "da" waits for the next
  // chunk.
  pending_.erase(0, start);
}

void MessageStreamReader::handleEvent(std::string_view data) {
  const Json event = Json::parse(data, nullptr, false);
  if (event.is_discarded()) throw Error("Anthropic API returned a stream event that is not JSON");
  const Json* type = field(event, "type");
  if (!type || !type->is_string()) return;
  const auto& name = type->get_ref<const std::string&>();
  if (name == "error") {
    std::string message = "unknown error";
    if (const Json* error = field(event, "error")) {
      if (const Json* text = field(*error, "message"); text && text->is_string()) {
        message = text->get<std::string>();
      }
    }
    throw Error("Anthropic API error (stream): " + message);
  }
  if (name == "content_block_start") {
    const Json* block = field(event, "content_block");
    const Json* index = field(event, "index");
    // Only the first text block is taken. With a thinking block at index 0 and text at index 1,
    // textBlock_ becomes 1, and deltas for index 0 are dropped below.
    if (!textBlock_ && block && index && index->is_number_integer()) {
      const Json* blockType = field(*block, "type");
      if (blockType && *blockType == "text") {
        textBlock_ = index->get<long long>();
        if (const Json* text = field(*block, "text"); text && text->is_string()) {
          text_ = text->get<std::string>();
        }
      }
    }
  } else if (name == "content_block_delta") {
    const Json* index = field(event, "index");
    const Json* delta = field(event, "delta");
    if (!textBlock_ || !index || !index->is_number_integer() ||
        index->get<long long>() != *textBlock_ || !delta) {
      return;
    }
    const Json* text = field(*delta, "text");
    if (field(*delta, "type") && *field(*delta, "type") == "text_delta" && text &&
        text->is_string()) {
      text_ += text->get_ref<const std::string&>();
      if (onText_) onText_(text_);
    }
  } else if (name == "message_delta") {
    const Json* delta = field(event, "delta");
    if (const Json* stop = delta ? field(*delta, "stop_reason") : nullptr;
        stop && stop->is_string()) {
      stopReason_ = stopReasonOf(stop->get<std::string>());
    }
  } else if (name == "message_stop") {
    finished_ = true;
  }
}

}  // namespace kesto
