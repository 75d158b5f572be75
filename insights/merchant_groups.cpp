#include "insights/merchant_groups.h"

#include <algorithm>
#include <array>

namespace kesto {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsUpper(std::string_view word, std::string_view upperWord) {
  return word.size() == upperWord.size() &&
         std::equal(word.begin(), word.end(), upperWord.begin(),
                    [](char a, char b) { return upper(a) == b; });
}

// A store number or id: "#12", "1234", "T0042", "12-34". Without a leading "#" a word with
// letters needs at least three digits and no more letters than digits, so words such as
// "3RD" or "24H" stay.
bool isStoreId(std::string_view word) {
  const bool hashed = !word.empty() && word.front() == '#';
  if (hashed) word.remove_prefix(1);
  if (word.empty()) return false;
  int digits = 0;
  int letters = 0;
  for (char c : word) {
    if (isDigit(c)) {
      ++digits;
    } else if (isLetter(c)) {
      ++letters;
    } else if (c != '-') {
      return false;
    }
  }
  if (digits == 0) return false;
  return hashed || letters == 0 || (digits >= 3 && digits >= letters);
}

// Words that only announce the number after them ("STORE 12", "NO. 4", "# 88").
bool isNumberWord(std::string_view word) {
  constexpr std::array<std::string_view, 7> kWords{"#",      "NO",  "NO.", "STORE",
                                                   "STORE#", "STR", "LOC"};
  return std::any_of(kWords.begin(), kWords.end(),
                     [&](std::string_view w) { return equalsUpper(word, w); });
}

}  // namespace

std::string_view merchantGroupName(std::string_view merchant) {
  std::string_view name = trim(merchant);
  bool strippedId = false;
  for (;;) {
    const std::size_t space = name.find_last_of(" \t\n\r\f\v");
    std::string_view last = space == std::string_view::npos ? name : name.substr(space + 1);
    // A number glued on with "#" ("SHELL#4521") goes too, while the word before it stays.
    if (const std::size_t hash = last.find('#'); hash != std::string_view::npos && hash > 0) {
      if (!isStoreId(last.substr(hash))) break;
      name = trim(name.substr(0, name.size() - last.size() + hash));
      strippedId = true;
      continue;
    }
    if (space == std::string_view::npos) break;  // the first word always stays
    if (isStoreId(last) || (strippedId && isNumberWord(last))) {
      name = trim(name.substr(0, space));
      strippedId = true;
      continue;
    }
    break;
  }
  return name;
}

std::string merchantGroupKey(std::string_view merchant) {
  std::string key(merchantGroupName(merchant));
  std::transform(key.begin(), key.end(), key.begin(), upper);
  return key;
}

}  // namespace kesto
