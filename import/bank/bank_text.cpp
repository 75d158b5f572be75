/*
 * Decodes bank files to UTF-8 and reads the amounts and dates printed in them. decodeBankText
 * keeps valid UTF-8 and converts other bytes from a single-byte encoding. parseBankAmount and
 * parseBankDate each read one cell under a given decimal style or date order and return none for
 * text that does not fit. guessDecimalStyle and possibleDateOrders run those same parsers over
 * sample cells, so a change in what a parser accepts also changes what is guessed.
 */
#include "import/bank/bank_text.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <memory>

#include "common/error.h"
#include "common/text.h"

namespace kesto {
namespace {

bool isValidUtf8(std::string_view bytes) {
  return toValidUtf8(bytes) == bytes;
}

std::string convertToUtf8(std::string_view bytes, const char* encoding) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(encoding, &status),
                                                               &ucnv_close);
  if (U_FAILURE(status)) throw Error(std::string("No converter for ") + encoding);
  // One UTF-16 unit per byte is enough for the single-byte encodings passed in here; an encoding
  // that yields more units than bytes would need a larger buffer.
  std::u16string wide(bytes.size(), u'\0');
  const auto length = ucnv_toUChars(converter.get(), wide.data(), static_cast<int32_t>(wide.size()),
                                    bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  // A result that fills the buffer exactly leaves no room for a terminating zero. ICU reports that
  // as a warning, which U_FAILURE does not count as an error.
  if (U_FAILURE(status)) throw Error(std::string("Could not read the file as ") + encoding);
  wide.resize(static_cast<std::size_t>(length));
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
      // Joins a surrogate pair into one code point and steps over its second half: D83D DE00 gives
      // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // Two-byte form: U+00E9 becomes C3 A9, the upper bits in the first byte and the low six in
      // the second.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// ICU's guess among the single-byte encodings banks use. The two differ only in 0x80-0x9F,
// which ISO-8859-1 leaves to control characters no bank file holds: a byte there means
// Windows-1252 whatever the detector says.
const char* singleByteEncoding(std::string_view bytes) {
  const bool controlRange = std::any_of(bytes.begin(), bytes.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 && u <= 0x9F;
  });
  if (controlRange) return "windows-1252";
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status),
                                                                      &ucsdet_close);
  // With no byte in 0x80-0x9F both encodings decode to the same text. From here on the choice
  // affects only the reported name, so falling back when detection fails loses no characters.
  if (U_FAILURE(status)) return "windows-1252";
  const auto sample = bytes.substr(0, 64 * 1024);
  ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &status);
  // The match belongs to the detector and must not be used after the detector is closed.
  const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
  if (U_FAILURE(status) || match == nullptr) return "windows-1252";
  const std::string_view name = ucsdet_getName(match, &status);
  return name == "ISO-8859-1" ? "ISO-8859-1" : "windows-1252";
}

// Sets width to the byte length of the space only when it returns true; otherwise width keeps the
// caller's value. isCurrencyMark follows the same rule, which lets parseBankAmount try one after
// the other.
bool isSpaceLike(std::string_view text, std::size_t i, std::size_t& width) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c == ' ' || c == '\t') {
    width = 1;
    return true;
  }
  // No-break space and narrow no-break space, common as thousands separators.
  if (text.substr(i, 2) == "\xC2\xA0") {
    width = 2;
    return true;
  }
  if (text.substr(i, 3) == "\xE2\x80\xAF") {
    width = 3;
    return true;
  }
  return false;
}

bool isCurrencyMark(std::string_view text, std::size_t i, std::size_t& width) {
  static constexpr std::array<std::string_view, 8> symbols = {
      "$", "\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5", "\xE2\x82\xB9", "\xE2\x82\xA9", "kr", "Fr"};
  for (const auto symbol : symbols) {
    if (text.substr(i, symbol.size()) == symbol) {
      width = symbol.size();
      return true;
    }
  }
  // A three-letter code such as EUR or CHF.
  if (i + 3 <= text.size() && std::isupper(static_cast<unsigned char>(text[i])) &&
      std::isupper(static_cast<unsigned char>(text[i + 1])) &&
      std::isupper(static_cast<unsigned char>(text[i + 2]))) {
    width = 3;
    return true;
  }
  return false;
}

// A thousands separator at `i` is followed by exactly three digits.
bool startsThousandsGroup(std::string_view text, std::size_t i) {
  // In "1,234" the comma passes. In "12,50" too few characters follow it, and in "1,2345" a fourth
  // digit rules the group out.
  if (i + 3 >= text.size()) return false;
  for (std::size_t k = i + 1; k <= i + 3; ++k) {
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
  }
  return i + 4 >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i + 4]));
}

}  // namespace

DecodedText decodeBankText(std::string_view bytes) {
  // A byte order mark promises UTF-8; bytes after it that are not (a file re-saved in a
  // single-byte encoding) are read as what they are.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // UTF-8 is tried first because its bytes would also decode as Windows-1252, only into wrong
  // characters. Plain ASCII passes here too and is reported as UTF-8.
  if (isValidUtf8(bytes)) return {std::string(bytes), "UTF-8"};
  const char* encoding = singleByteEncoding(bytes);
  return {convertToUtf8(bytes, encoding), encoding};
}

// Walks the text once, copying digits and the decimal mark into a plain number while the flags
// record what may still follow. With Comma, "1.234,56" becomes "1234.56". With Point the same text
// is refused, because its comma comes after the decimal mark.
std::optional<double> parseBankAmount(std::string_view text, DecimalStyle style) {
  const char decimal = style == DecimalStyle::Comma ? ',' : '.';
  bool negative = false;
  bool parenthesised = false;
  bool closed = false;
  bool sawDigit = false;
  bool sawDecimal = false;
  // Set by whatever ends the number: a sign, marker, closing parenthesis or currency after the
  // digits. A later digit or decimal mark is then refused, so "5-3" and "10 USD 20" are no
  // amounts.
  bool trailingSign = false;
  std::string digits;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    std::size_t width = 1;
    if (std::isdigit(static_cast<unsigned char>(c))) {
      if (trailingSign) return std::nullopt;
      digits.push_back(c);
      sawDigit = true;
    } else if (c == decimal) {
      if (sawDecimal || trailingSign) return std::nullopt;
      sawDecimal = true;
      digits.push_back('.');
    } else if (c == ',' || c == '.' || c == '\'') {
      // A separator that is not the decimal mark must stand between digits, before any decimal
      // mark, and start a group of three.
      if (!sawDigit || sawDecimal || !startsThousandsGroup(text, i)) return std::nullopt;
    } else if (text.substr(i, 2) == "CR" || text.substr(i, 2) == "DR") {
      // A trailing credit or debit marker.
      if (!sawDigit || trailingSign) return std::nullopt;
      // "12.50 DR" gives -12.50, while "12.50 CR" keeps its sign.
      if (text[i] == 'D') negative = !negative;
      trailingSign = true;
      width = 2;
    } else if (c == '-' || c == '+' || c == '(' || c == ')') {
      if (c == '-' || c == '+') {
        // A sign behind the digits ends the number, so "12.50-" reads as -12.50.
        if (sawDigit) trailingSign = true;
        if (c == '-') {
          if (negative) return std::nullopt;
          negative = true;
        }
      } else if (c == '(') {
        if (sawDigit || parenthesised) return std::nullopt;
        parenthesised = true;
      } else {
        if (!parenthesised || !sawDigit || closed) return std::nullopt;
        negative = !negative;
        trailingSign = true;
        closed = true;
      }
    } else if (isSpaceLike(text, i, width)) {
      // Spaces around the number, or between groups of digits.
    } else if (isCurrencyMark(text, i, width)) {
      // A currency in front, as in "EUR 12.50", changes nothing; one behind the digits ends the
      // number.
      if (sawDigit && !trailingSign) trailingSign = true;
    } else {
      return std::nullopt;
    }
    i += width;
  }
  // Refuses text made only of signs, spaces or currency marks, and an opening parenthesis that was
  // never closed, as in "(12.50".
  if (!sawDigit || parenthesised != closed) return std::nullopt;
  double value = 0;
  // from_chars ignores the locale, so the point written into digits is read as the decimal mark on
  // every system. A number too large for a double gives none.
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

DecimalStyle guessDecimalStyle(const std::vector<std::string>& samples) {
  bool pointReadsAll = true;
  bool commaReadsAll = true;
  bool commaDecides = false;
  for (const auto& sample : samples) {
    if (trimWhiteSpace(sample).empty()) continue;
    const auto point = parseBankAmount(sample, DecimalStyle::Point);
    const auto comma = parseBankAmount(sample, DecimalStyle::Comma);
    // A cell neither style reads says nothing about the style; reading it fails later.
    if (!point && !comma) continue;
    // "12,50" does not read with Point, which clears pointReadsAll and leads to Comma. "1,234"
    // reads both ways, as 1234 or 1.234, and leaves both flags set.
    pointReadsAll = pointReadsAll && point.has_value();
    commaReadsAll = commaReadsAll && comma.has_value();
    // "12,50" reads as 1250 with a point style only if it were a thousands group: a comma
    // followed by two digits settles it.
    if (point && comma && *point != *comma && sample.find(',') != std::string::npos &&
        sample.find('.') == std::string::npos) {
      const auto comma_at = sample.rfind(',');
      const auto after = sample.size() - comma_at - 1;
      if (after != 3) commaDecides = true;
    }
  }
  if (commaReadsAll && (!pointReadsAll || commaDecides)) return DecimalStyle::Comma;
  // Also the answer when there are no filled samples, when plain whole numbers fit both styles,
  // and when the samples mix styles so that neither reads them all.
  return DecimalStyle::Point;
}

std::string_view dateOrderName(DateOrder order) {
  switch (order) {
    case DateOrder::YearMonthDay:
      return "YYYY-MM-DD";
    case DateOrder::DayMonthYear:
      return "DD/MM/YYYY";
    case DateOrder::MonthDayYear:
      return "MM/DD/YYYY";
  }
  return "YYYY-MM-DD";
}

// Searches the names given by dateOrderName, so both directions agree. The match is exact,
// including case. A new order has to be added to this list and to the one in possibleDateOrders.
std::optional<DateOrder> dateOrderFromName(std::string_view name) {
  for (const auto order :
       {DateOrder::YearMonthDay, DateOrder::DayMonthYear, DateOrder::MonthDayYear}) {
    if (dateOrderName(order) == name) return order;
  }
  return std::nullopt;
}

namespace {

// Compares only the first three letters, without regard to case, so "Jan", "JANUARY" and "january"
// all give 1. Zero means no month.
int monthFromName(std::string_view word) {
  static constexpr std::array<std::string_view, 12> names = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  if (word.size() < 3) return 0;
  std::string lower;
  for (const char c : word.substr(0, 3)) {
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == lower) return static_cast<int>(i) + 1;
  }
  return 0;
}

bool isRealDate(int year, int month, int day) {
  // The month must be in range before it indexes the table below. The year range also catches the
  // -1 that fullYear returns for an unusable year.
  if (year < 1900 || year > 2200 || month < 1 || month > 12 || day < 1) return false;
  static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024 and 2000 are leap years; 2100 is not, being divisible by 100 but not by 400.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = days[static_cast<std::size_t>(month - 1)] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

std::optional<std::string> formatDate(int year, int month, int day) {
  if (!isRealDate(year, month, day)) return std::nullopt;
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
  return std::string(out);
}

// A date's parts: numbers (with their digit counts) and at most one month name.
struct DateParts {
  std::vector<std::pair<int, int>> numbers;  // value, digits
  // Zero until a month name is found; splitDate refuses a second one.
  int monthName = 0;
  int monthNameAt = -1;  // index among the parts
};

// Breaks a date into numbers and a month name without deciding what each number means. "5 Jan
// 2024" gives the numbers 5 (one digit) and 2024 (four digits) with month 1. The digit counts are
// kept because parseBankDate tells years from days by them.
std::optional<DateParts> splitDate(std::string_view text) {
  DateParts parts;
  std::size_t i = 0;
  int index = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (std::isdigit(c)) {
      std::size_t j = i;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      // Eight digits are the longest run parseBankDate can use, as in "20240105", and a run of
      // that length still fits an int.
      if (j - i > 8) return std::nullopt;
      int value = 0;
      std::from_chars(text.data() + i, text.data() + j, value);
      parts.numbers.emplace_back(value, static_cast<int>(j - i));
      ++index;
      i = j;
    } else if (std::isalpha(c)) {
      std::size_t j = i;
      while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) ++j;
      const int month = monthFromName(text.substr(i, j - i));
      if (month == 0 || parts.monthName != 0) return std::nullopt;
      parts.monthName = month;
      parts.monthNameAt = index++;
      i = j;
    } else if (c == '/' || c == '.' || c == '-' || c == ' ' || c == '\'' || c == ',') {
      ++i;
    } else {
      return std::nullopt;
    }
  }
  return parts;
}

// Short years fall in 1970-2069: 69 gives 2069 and 70 gives 1970. Other digit counts give -1,
// which isRealDate then refuses.
int fullYear(int value, int digits) {
  if (digits == 4) return value;
  if (digits == 2 || digits == 1) return value < 70 ? 2000 + value : 1900 + value;
  return -1;
}

}  // namespace

// Decides by the parts splitDate finds: a month name with two numbers, one run of eight digits, or
// three numbers. The order plays no part when there is a month name or a leading four-digit year.
std::optional<std::string> parseBankDate(std::string_view text, DateOrder order) {
  std::string trimmed = trimWhiteSpace(text);
  // ISO date-times and OFX-style stamps: keep the date part.
  if (trimmed.size() > 10 && trimmed[4] == '-' && (trimmed[10] == 'T' || trimmed[10] == ' ')) {
    // "2024-01-05T10:30:00" becomes "2024-01-05"; splitDate would refuse the letter T and the
    // colons.
    trimmed.resize(10);
  }
  if (trimmed.empty()) return std::nullopt;
  const auto parts = splitDate(trimmed);
  if (!parts) return std::nullopt;
  const auto& n = parts->numbers;
  if (parts->monthName != 0) {
    if (n.size() != 2) return std::nullopt;
    // "5 Jan 2024" or "Jan 5, 2024": the four-digit (or last) number is the year.
    const bool yearFirst = n[0].second == 4;
    const auto& day = yearFirst ? n[1] : n[0];
    const auto& year = yearFirst ? n[0] : n[1];
    if (day.second > 2) return std::nullopt;
    return formatDate(fullYear(year.first, year.second), parts->monthName, day.first);
  }
  if (n.size() == 1 && n[0].second == 8) {
    const int v = n[0].first;
    // 20240105 splits into 2024, 1 and 5. The other orders count from the right as well, so
    // 05012024, held as 5012024 without its leading zero, still gives day 5, month 1 and year
    // 2024.
    int year = v / 10000, month = v / 100 % 100, day = v % 100;
    if (order == DateOrder::DayMonthYear) {
      day = v / 1000000, month = v / 10000 % 100, year = v % 10000;
    } else if (order == DateOrder::MonthDayYear) {
      month = v / 1000000, day = v / 10000 % 100, year = v % 10000;
    }
    return formatDate(year, month, day);
  }
  if (n.size() != 3) return std::nullopt;
  // A four-digit first number is a year whatever the file's order.
  if (n[0].second == 4) {
    if (n[1].second > 2 || n[2].second > 2) return std::nullopt;
    return formatDate(n[0].first, n[1].first, n[2].first);
  }
  // The year-first order needs four digits in front, so "24-01-05" is refused here.
  if (order == DateOrder::YearMonthDay) return std::nullopt;
  if (n[0].second > 2 || n[1].second > 2) return std::nullopt;
  const int year = fullYear(n[2].first, n[2].second);
  // "03/04/2024" is 2024-04-03 in this order and 2024-03-04 in the month-first one.
  if (order == DateOrder::DayMonthYear) return formatDate(year, n[1].first, n[0].first);
  return formatDate(year, n[0].first, n[1].first);
}

// Tries each order on the samples and keeps those that read every filled one: "13/01/2024" leaves
// only DayMonthYear, as there is no month 13. The result is empty when no sample is filled or when
// one reads in no order.
std::vector<DateOrder> possibleDateOrders(const std::vector<std::string>& samples) {
  std::vector<DateOrder> orders;
  for (const auto order :
       {DateOrder::YearMonthDay, DateOrder::DayMonthYear, DateOrder::MonthDayYear}) {
    bool readsAll = true;
    bool any = false;
    for (const auto& sample : samples) {
      if (trimWhiteSpace(sample).empty()) continue;
      any = true;
      if (!parseBankDate(sample, order)) {
        readsAll = false;
        break;
      }
    }
    if (any && readsAll) orders.push_back(order);
  }
  // Dates with a leading year or a month name read the same in every order.
  if (orders.size() > 1) {
    bool sameEverywhere = true;
    for (const auto& sample : samples) {
      if (trimWhiteSpace(sample).empty()) continue;
      if (parseBankDate(sample, orders[0]) != parseBankDate(sample, orders[1]) ||
          (orders.size() > 2 &&
           parseBankDate(sample, orders[0]) != parseBankDate(sample, orders[2]))) {
        sameEverywhere = false;
        break;
      }
    }
    // ISO dates pass all three orders with equal results, so the first is kept and no choice is
    // left open. "03/04/2024" passes two orders with different results, and both stay.
    if (sameEverywhere) orders.resize(1);
  }
  return orders;
}

}  // namespace kesto
