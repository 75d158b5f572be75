/*
 * Trims, re-cases, searches and repairs UTF-8 text. Trimming decodes one character at a time from
 * either end, while repair walks the whole text with ICU's macros. Case changes and searches take
 * a byte-by-byte path for pure ASCII text and go through ICU's Unicode strings otherwise. No state
 * is kept between calls.
 */
#include "common/text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace kesto {
namespace {

bool isWhiteSpace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Decodes the well-formed UTF-8 sequence at text[pos..pos+len); 0xFFFFFFFF when malformed.
char32_t decode(std::string_view text, std::size_t pos, std::size_t len) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  // This also catches stray continuation bytes, for which sequenceLength gives 1; the value
  // returned is not white space, so trimming stops there.
  if (len == 1) return b0 < 0x80 ? b0 : 0xFFFFFFFF;
  // The mask drops the length bits of the lead byte: for three bytes 0xFF >> 4 is 0x0F, so E3 80
  // 80 gives 3, then 0xC0, then 0x3000.
  char32_t c = b0 & (0xFF >> (len + 1));
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if (!isContinuation(b)) return 0xFFFFFFFF;
    c = (c << 6) | (b & 0x3F);
  }
  return c;
}

std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Length in bytes of the white-space character starting at `pos`, or 0.
std::size_t whiteSpaceAt(std::string_view text, std::size_t pos) {
  const std::size_t len = sequenceLength(static_cast<unsigned char>(text[pos]));
  // A sequence cut off by the end of the text counts as no white space, which also keeps decode
  // from reading past the end.
  if (pos + len > text.size()) return 0;
  return isWhiteSpace(decode(text, pos, len)) ? len : 0;
}

// Length in bytes of the white-space character ending just before `end`, or 0.
std::size_t whiteSpaceBefore(std::string_view text, std::size_t end) {
  // `end` must be above 0. The walk goes back over continuation bytes, taking in at most four
  // bytes, and the byte it stops at must then announce exactly that length.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && isContinuation(static_cast<unsigned char>(text[start]))) {
    --start;
  }
  const std::size_t len = end - start;
  if (sequenceLength(static_cast<unsigned char>(text[start])) != len) return 0;
  return isWhiteSpace(decode(text, start, len)) ? len : 0;
}

}  // namespace

std::string trimWhiteSpace(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end) {
    const std::size_t len = whiteSpaceAt(text, begin);
    if (len == 0) break;
    begin += len;
  }
  while (end > begin) {
    const std::size_t len = whiteSpaceBefore(text, end);
    if (len == 0 || end - len < begin) break;
    end -= len;
  }
  return std::string(text.substr(begin, end - begin));
}

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

std::string toUpperCase(std::string_view text) {
  if (isAscii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale makes the result independent of the user's language: "i" becomes "I" even
  // under a Turkish locale. The length may change, as "ß" becomes "SS".
  unicode.toUpper(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::string toValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t pos = 0;
  while (pos < length) {
    const int32_t start = pos;
    UChar32 c = 0;
    // U8_NEXT moves `pos` past the character, or past ill-formed bytes with `c` set negative. A
    // byte FF between "a" and "b" thus gives "a", U+FFFD, "b".
    U8_NEXT(bytes, pos, length, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(
          text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(pos - start)));
    }
  }
  return out;
}

namespace {

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string toLowerCase(std::string_view text) {
  if (isAscii(text)) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
  }
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

// Only the text is lowered, so the needle must come in lower case: "ab" is found in "xAB", but
// "AB" is not.
bool containsIgnoringCase(std::string_view text, std::string_view lowerNeedle) {
  if (lowerNeedle.empty()) return true;
  if (isAscii(text)) {
    if (lowerNeedle.size() > text.size()) return false;
    auto it = std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                          [](char a, char b) { return asciiLower(a) == b; });
    return it != text.end();
  }
  return toLowerCase(text).find(lowerNeedle) != std::string::npos;
}

}  // namespace kesto
