#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// The period choices of the dashboard and the transaction filters.
enum class DateRangePreset {
  AllTime,
  ThisMonth,
  LastMonth,
  Last3Months,
  Last6Months,
  Last12Months,
  ThisYear,
  Custom
};

// "all_time", "this_month", …; the stored and sent value.
std::string_view presetValue(DateRangePreset preset);
// "All Time", "This Month", …
std::string_view presetLabel(DateRangePreset preset);
// None for a value that is not a preset.
std::optional<DateRangePreset> parsePreset(std::string_view value);

// A calendar day as a count of days since 1970-01-01 (negative before).
using DayNumber = int;

// Reads a strict "yyyy-MM-dd" that names a real calendar day; none otherwise.
std::optional<DayNumber> parseIsoDate(std::string_view text);
std::string formatIsoDate(DayNumber day);

// Inclusive bounds, "yyyy-MM-dd".
struct DateRange {
  std::string start;
  std::string end;
  bool operator==(const DateRange&) const = default;
};

struct ResolvedRange {
  DateRange current;
  DateRange comparison;
};

// The current and comparison ranges of a preset on the day `today` ("yyyy-MM-dd"). An
// unknown preset value resolves as this month; an unset or unreadable custom bound falls
// back to the first or last day of this month.
ResolvedRange resolveDateRange(std::string_view presetValue, std::string_view today,
                               const std::optional<std::string>& customStart = std::nullopt,
                               const std::optional<std::string>& customEnd = std::nullopt);

// A range moved back or forward by its own size: a range of whole calendar months (a month,
// a year, the last three months) by its count of months, any other by its count of days.
DateRange stepRange(const DateRange& range, int direction);
// The range of the same size that holds `date`: whole months end with the date's month, and
// whole years (January to December) with its year; any other range ends on the date.
DateRange rangeHolding(const DateRange& range, std::string_view date);
// "March 2026", "2026", "Jan 2026 – Mar 2026", "Jan 10, 2026 – Jan 19, 2026".
std::string rangeLabel(const DateRange& range);

// Month keys "yyyy-MM".
std::string monthKeyOf(std::string_view date);  // the first seven characters
std::string currentMonthKey(std::string_view today);
std::string nextMonthKey(std::string_view today);
std::string previousMonthKey(std::string_view monthKey);
// `count` keys: this month first, then each earlier month.
std::vector<std::string> recentMonthKeys(std::string_view today, int count);
int daysInMonth(std::string_view monthKey);
int daysElapsedInMonth(std::string_view monthKey, std::string_view today);
// The first day of the month and the first day of the following month: the half-open
// bounds a query over the month uses.
std::string firstDayOfMonth(std::string_view monthKey);
std::string firstDayOfNextMonth(std::string_view monthKey);

// (current − base) / base × 100, or 0 when the base is 0 or less.
double percentChange(double current, double base);
std::string pluralize(long long count, std::string_view singular, std::string_view plural);

// "Mar 5, 2026"; an empty or unreadable date comes back unchanged.
std::string formatDisplayDate(std::string_view date);
// "March 2026" and "Mar 2026" for a month key; an unreadable key comes back unchanged.
std::string formatMonthTitle(std::string_view monthKey);
std::string formatMonthLabel(std::string_view monthKey);

}  // namespace kesto
