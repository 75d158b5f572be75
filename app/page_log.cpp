#include "app/page_log.h"

#include <algorithm>
#include <cstdio>

namespace kesto {
namespace {

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray byte, which the
// JSON text of the page cannot hold anyway).
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xf0) return 4;
  if (lead >= 0xe0) return 3;
  if (lead >= 0xc0) return 2;
  return 1;
}

std::string escaped(std::string_view sequence) {
  if (sequence == "\n") return "\\n";
  if (sequence == "\r") return "\\r";
  if (sequence == "\t") return "\\t";
  if (sequence == "\u0085") return "\\u0085";
  if (sequence == "\u2028") return "\\u2028";
  if (sequence == "\u2029") return "\\u2029";
  const auto byte = static_cast<unsigned char>(sequence.front());
  if (sequence.size() == 1 && (byte < 0x20 || byte == 0x7f)) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    return hex;
  }
  return std::string(sequence);
}

}  // namespace

std::string pageLogLine(std::string_view text) {
  std::string line = "[Page] ";
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (characters == kPageLogMaxCharacters) {
      line += "\u2026";
      break;
    }
    const std::size_t length =
        std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
    line += escaped(text.substr(i, length));
    i += length;
    ++characters;
  }
  return line;
}

}  // namespace kesto
