#include "import/identifier_checks.h"

namespace kesto {

std::string compactAlphanumeric(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      out += c;
    } else if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      out += c;
    }
  }
  return out;
}

bool isValidIban(std::string_view text) {
  const auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Each letter counts as two digits (A = 10).
  const auto step = [&](int remainder, char c) {
    return digit(c) ? (remainder * 10 + (c - '0')) % 97 : (remainder * 100 + (c - 'A' + 10)) % 97;
  };
  // In one pass without copies: candidates are many where text is dense with them. The
  // country and check digits move to the end.
  char head[4] = {};
  std::size_t count = 0;
  int remainder = 0;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!letter(c) && !digit(c)) continue;
    if (count < 4) {
      head[count] = c;
    } else {
      remainder = step(remainder, c);
    }
    if (++count > 34) return false;
  }
  if (count < 15) return false;
  if (!letter(head[0]) || !letter(head[1]) || !digit(head[2]) || !digit(head[3])) return false;
  for (const char c : head) remainder = step(remainder, c);
  return remainder == 1;
}

bool passesLuhn(std::string_view text) {
  int sum = 0;
  int count = 0;
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    if (*it < '0' || *it > '9') continue;
    int d = *it - '0';
    if (count % 2 == 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    ++count;
  }
  return count > 0 && sum % 10 == 0;
}

}  // namespace kesto
