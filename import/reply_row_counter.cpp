#include "import/reply_row_counter.h"

namespace kesto {

void ReplyRowCounter::update(std::string_view textSoFar) {
  if (textSoFar.size() < read_) {
    // Not a continuation: start over rather than count from the middle.
    *this = ReplyRowCounter{};
  }
  for (std::size_t i = read_; i < textSoFar.size(); ++i) {
    const char c = textSoFar[i];
    if (inString_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        inString_ = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString_ = true;
        break;
      case '{':
      case '[':
        open_.push_back(c);
        break;
      case '}':
        // A row: an object directly inside a list that is a field of the root object.
        if (open_.size() == 3 && open_[0] == '{' && open_[1] == '[' && open_[2] == '{') ++rows_;
        if (!open_.empty()) open_.pop_back();
        break;
      case ']':
        if (!open_.empty()) open_.pop_back();
        break;
      default:
        break;
    }
  }
  read_ = textSoFar.size();
}

}  // namespace kesto
