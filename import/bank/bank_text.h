#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// Bank files arrive in UTF-8 (with or without a byte order mark), Windows-1252 or
// ISO-8859-1. Gives the text as UTF-8 and the encoding it was read as ("UTF-8",
// "windows-1252", "ISO-8859-1").
struct DecodedText {
  std::string text;
  std::string encoding;
};
DecodedText decodeBankText(std::string_view bytes);

// How a file writes the decimal separator: "1,234.56" or "1.234,56".
enum class DecimalStyle { Point, Comma };

// An amount as banks print it: a sign in front or behind, parentheses for negatives,
// thousands separators (",", ".", "'", spaces), a currency symbol or code around it.
// None when the text holds no number or something else besides.
std::optional<double> parseBankAmount(std::string_view text, DecimalStyle style);

// The decimal style that reads every sample; Point when both do.
DecimalStyle guessDecimalStyle(const std::vector<std::string>& samples);

// The order of day, month and year in a file's dates.
enum class DateOrder { YearMonthDay, DayMonthYear, MonthDayYear };
std::string_view dateOrderName(DateOrder order);  // "YYYY-MM-DD", "DD/MM/YYYY", "MM/DD/YYYY"
std::optional<DateOrder> dateOrderFromName(std::string_view name);

// A date as "YYYY-MM-DD". Reads any separator among / . - space and ', two-digit years
// (00-69 are 20xx), eight digits without separators, ISO date-times, and English month
// names ("5 Jan 2024", "Jan 5, 2024"). None for text that is not a real date in `order`.
std::optional<std::string> parseBankDate(std::string_view text, DateOrder order);

// The orders in which every sample is a real date (empty samples are ignored), most
// likely first. More than one means the file alone cannot tell.
std::vector<DateOrder> possibleDateOrders(const std::vector<std::string>& samples);

}  // namespace kesto
