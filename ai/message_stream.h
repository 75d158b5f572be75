#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ai/llm_types.h"

namespace kesto {

// Reads a streamed message reply (server-sent events) as its bytes arrive: the text of the
// first text block grows with each delta, the stop reason comes at the end, and an "error"
// event ends the reply with the service's message. Events it does not know (pings, thinking
// blocks, tool blocks) are skipped.
class MessageStreamReader {
 public:
  // Called with the whole text so far after every delta of the text block.
  using TextObserver = std::function<void(const std::string& textSoFar)>;
  explicit MessageStreamReader(TextObserver onText = {}) : onText_(std::move(onText)) {}

  // Throws kesto::Error for an "error" event ("Anthropic API error (stream): <message>")
  // and for an event whose data is not JSON.
  void feed(std::string_view bytes);

  const std::string& text() const { return text_; }
  bool sawTextBlock() const { return textBlock_.has_value(); }
  // True once "message_stop" arrived: the reply is whole.
  bool finished() const { return finished_; }
  StopReason stopReason() const { return stopReason_; }

 private:
  void handleEvent(std::string_view data);

  TextObserver onText_;
  std::string pending_;  // bytes of an unfinished line
  std::string data_;     // data lines of the event being read
  std::string text_;
  std::optional<long long> textBlock_;  // index of the first text block
  bool finished_ = false;
  StopReason stopReason_ = StopReason::Other;
};

}  // namespace kesto
