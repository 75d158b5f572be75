/*
 * Turns period choices, ISO dates and month keys into date ranges, neighbouring ranges and display
 * text. Text is parsed into either a YearMonth, for arithmetic in whole months, or a DayNumber,
 * for arithmetic in days, and is formatted back at the end. Range functions try wholeMonths()
 * first and fall back to dayBounds(), so calendar months keep their real lengths while other
 * ranges keep their day count. The current day is passed in as text, so results depend on the
 * arguments alone.
 */
#include "insights/periods.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace kesto {
namespace {

using namespace std::chrono;

struct PresetInfo {
  DateRangePreset preset;
  std::string_view value;
  std::string_view label;
};

// The one table behind presetValue(), presetLabel() and parsePreset(). A preset added to the enum
// needs a row here, or its value and label fall back to those of all time and its text cannot be
// parsed.
constexpr std::array<PresetInfo, 8> kPresets{{
    {DateRangePreset::AllTime, "all_time", "All Time"},
    {DateRangePreset::ThisMonth, "this_month", "This Month"},
    {DateRangePreset::LastMonth, "last_month", "Last Month"},
    {DateRangePreset::Last3Months, "last_3_months", "Last 3 Months"},
    {DateRangePreset::Last6Months, "last_6_months", "Last 6 Months"},
    {DateRangePreset::Last12Months, "last_12_months", "Last 12 Months"},
    {DateRangePreset::ThisYear, "this_year", "This Year"},
    {DateRangePreset::Custom, "custom", "Custom Range"},
}};

constexpr std::array<std::string_view, 12> kMonthNames{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Does no bounds check, so callers test the text's size first. After a false return, out may hold
// the digits read so far.
bool digits(std::string_view text, std::size_t from, std::size_t count, int& out) {
  out = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

// A month as (year, month 1-12); month keys and dates both start with one.
struct YearMonth {
  int year = 1970;
  int month = 1;
  YearMonth plus(int months) const {
    // Counting months from year 0 lets a plain division carry across years: 2026-01 plus -1 is
    // 24312 - 1 = 24311, which gives year 2025 and month 12.
    const int index = year * 12 + (month - 1) + months;
    // Integer division rounds toward zero, so a negative index is shifted by 11 to round down:
    // index -1 becomes year -1, month 12.
    const int y = index >= 0 ? index / 12 : (index - 11) / 12;
    return {y, index - y * 12 + 1};
  }
  std::string key() const {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d", year, month);
    return buffer;
  }
  std::string firstDay() const { return key() + "-01"; }
  int length() const {
    // The calendar's own last day of the month, so February gives 29 in leap years.
    return static_cast<int>(static_cast<unsigned>(
        (std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} / last).day()));
  }
  std::string lastDay() const {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "-%02d", length());
    return key() + buffer;
  }
};

// Reads only the first seven characters and ignores what follows, so a full date works as well as
// a month key.
std::optional<YearMonth> parseYearMonth(std::string_view text) {
  if (text.size() < 7 || text[4] != '-') return std::nullopt;
  YearMonth ym;
  if (!digits(text, 0, 4, ym.year) || !digits(text, 5, 2, ym.month)) return std::nullopt;
  if (ym.month < 1 || ym.month > 12) return std::nullopt;
  return ym;
}

// Today's month; a malformed "today" (never produced by the clock) reads as 1970-01.
YearMonth monthOfToday(std::string_view today) {
  return parseYearMonth(today).value_or(YearMonth{});
}

DateRange monthsRange(YearMonth first, YearMonth last) {
  return {first.firstDay(), last.lastDay()};
}

// A range from the first day of one month to the last day of the same or a later month.
struct WholeMonths {
  YearMonth first;
  YearMonth last;
  int count = 0;
  // Starting in January with a multiple of 12 months means the range also ends in December.
  bool wholeYears() const { return first.month == 1 && count % 12 == 0; }
};

std::optional<WholeMonths> wholeMonths(const DateRange& range) {
  const auto first = parseYearMonth(range.start);
  const auto last = parseYearMonth(range.end);
  if (!first || !last || !parseIsoDate(range.start) || !parseIsoDate(range.end)) {
    return std::nullopt;
  }
  // Compares exact text: 2026-02-01 to 2026-02-28 counts as one whole month, while an end of
  // 2026-02-27 does not and leaves the range to be handled by days.
  if (range.start != first->firstDay() || range.end != last->lastDay()) return std::nullopt;
  const int count = (last->year - first->year) * 12 + (last->month - first->month) + 1;
  // An end month before the start month gives a count of 0 or less.
  if (count < 1) return std::nullopt;
  return WholeMonths{*first, *last, count};
}

struct DayBounds {
  DayNumber start = 0;
  DayNumber end = 0;
  // Both ends belong to the range, so a single day has length 1. dayBounds() rejects an end before
  // the start, which keeps this at 1 or more.
  int length() const { return end - start + 1; }
};

std::optional<DayBounds> dayBounds(const DateRange& range) {
  const auto start = parseIsoDate(range.start);
  const auto end = parseIsoDate(range.end);
  if (!start || !end || *end < *start) return std::nullopt;
  return DayBounds{*start, *end};
}

}  // namespace

std::string_view presetValue(DateRangePreset preset) {
  for (const PresetInfo& p : kPresets) {
    if (p.preset == preset) return p.value;
  }
  return "all_time";
}

std::string_view presetLabel(DateRangePreset preset) {
  for (const PresetInfo& p : kPresets) {
    if (p.preset == preset) return p.label;
  }
  return "All Time";
}

std::optional<DateRangePreset> parsePreset(std::string_view value) {
  for (const PresetInfo& p : kPresets) {
    if (p.value == value) return p.preset;
  }
  return std::nullopt;
}

std::optional<DayNumber> parseIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int y = 0, m = 0, d = 0;
  if (!digits(text, 0, 4, y) || !digits(text, 5, 2, m) || !digits(text, 8, 2, d)) {
    return std::nullopt;
  }
  const year_month_day date{year{y}, month{static_cast<unsigned>(m)},
                            day{static_cast<unsigned>(d)}};
  // Without this check a day such as 2026-02-30 would roll over to 2 March in the conversion
  // below.
  if (!date.ok()) return std::nullopt;
  return static_cast<DayNumber>(sys_days{date}.time_since_epoch().count());
}

std::string formatIsoDate(DayNumber dayNumber) {
  const year_month_day date{sys_days{days{dayNumber}}};
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return buffer;
}

ResolvedRange resolveDateRange(std::string_view value, std::string_view today,
                               const std::optional<std::string>& customStart,
                               const std::optional<std::string>& customEnd) {
  const YearMonth now = monthOfToday(today);
  switch (parsePreset(value).value_or(DateRangePreset::ThisMonth)) {
    case DateRangePreset::AllTime:
      return {{"1970-01-01", "2099-12-31"}, {"1970-01-01", "1970-01-01"}};
    case DateRangePreset::ThisMonth:
      // Resolved by the return after the switch, which unknown values also reach.
      break;
    case DateRangePreset::LastMonth:
      return {monthsRange(now.plus(-1), now.plus(-1)), monthsRange(now.plus(-2), now.plus(-2))};
    case DateRangePreset::Last3Months:
      // The running month is one of the three: in March 2026 the current range is January to March
      // 2026 and the comparison October to December 2025. The six and twelve month cases follow
      // the same pattern.
      return {monthsRange(now.plus(-2), now), monthsRange(now.plus(-5), now.plus(-3))};
    case DateRangePreset::Last6Months:
      return {monthsRange(now.plus(-5), now), monthsRange(now.plus(-11), now.plus(-6))};
    case DateRangePreset::Last12Months:
      return {monthsRange(now.plus(-11), now), monthsRange(now.plus(-23), now.plus(-12))};
    case DateRangePreset::ThisYear: {
      const std::string y = now.key().substr(0, 4);
      const std::string previous = YearMonth{now.year - 1, 1}.key().substr(0, 4);
      return {{y + "-01-01", y + "-12-31"}, {previous + "-01-01", previous + "-12-31"}};
    }
    case DateRangePreset::Custom: {
      auto start = customStart ? parseIsoDate(*customStart) : std::nullopt;
      auto end = customEnd ? parseIsoDate(*customEnd) : std::nullopt;
      // value_or evaluates its argument even when a bound was given, so the month's first and last
      // day are parsed on every call. Both come from a valid YearMonth and are therefore readable
      // dates.
      const DayNumber s = start.value_or(*parseIsoDate(now.firstDay()));
      const DayNumber e = end.value_or(*parseIsoDate(now.lastDay()));
      // The comparison is the same number of days just before the start: 10 to 19 March 2026 has
      // length 10 and compares with 28 February to 9 March.
      const int length = e - s + 1;
      return {{formatIsoDate(s), formatIsoDate(e)},
              {formatIsoDate(s - length), formatIsoDate(s - 1)}};
    }
  }
  return {monthsRange(now, now), monthsRange(now.plus(-1), now.plus(-1))};
}

// Whole months must be tried first: January 2026 stepped by 1 becomes 1 to 28 February, where a
// step of 31 days would give 1 February to 3 March. An unreadable or reversed range comes back
// unchanged.
DateRange stepRange(const DateRange& range, int direction) {
  if (const auto months = wholeMonths(range)) {
    const int by = direction * months->count;
    return monthsRange(months->first.plus(by), months->last.plus(by));
  }
  if (const auto days = dayBounds(range)) {
    const int by = direction * days->length();
    return {formatIsoDate(days->start + by), formatIsoDate(days->end + by)};
  }
  return range;
}

DateRange rangeHolding(const DateRange& range, std::string_view date) {
  const auto month = parseYearMonth(date);
  const auto day = parseIsoDate(date);
  if (!month || !day) return range;
  if (const auto months = wholeMonths(range)) {
    // For January to March 2026 and a date in May 2026, the last month is May and the first is May
    // minus 2, so the result is March to May. For the whole year 2024 and the same date, it is all
    // of 2026.
    const YearMonth last = months->wholeYears() ? YearMonth{month->year, 12} : *month;
    return monthsRange(last.plus(1 - months->count), last);
  }
  if (const auto days = dayBounds(range)) {
    // The date is the last day and is counted itself, hence the + 1: ten days ending on 19 March
    // start on 10 March.
    return {formatIsoDate(*day - days->length() + 1), formatIsoDate(*day)};
  }
  return range;
}

std::string rangeLabel(const DateRange& range) {
  constexpr std::string_view kDash = " – ";
  if (const auto months = wholeMonths(range)) {
    if (months->count == 1) return formatMonthTitle(months->first.key());
    if (months->wholeYears()) {
      const std::string first = std::to_string(months->first.year);
      // Twelve months show as one year, "2026"; 24 months show both years, "2025 – 2026".
      if (months->count == 12) return first;
      return first + std::string(kDash) + std::to_string(months->last.year);
    }
    return formatMonthLabel(months->first.key()) + std::string(kDash) +
           formatMonthLabel(months->last.key());
  }
  // Reached by ranges that are not whole months, including unreadable ones, whose text
  // formatDisplayDate() passes through.
  if (range.start == range.end) return formatDisplayDate(range.start);
  return formatDisplayDate(range.start) + std::string(kDash) + formatDisplayDate(range.end);
}

std::string monthKeyOf(std::string_view date) {
  return std::string(date.substr(0, 7));
}

std::string currentMonthKey(std::string_view today) {
  return monthOfToday(today).key();
}

std::string nextMonthKey(std::string_view today) {
  return monthOfToday(today).plus(1).key();
}

std::string previousMonthKey(std::string_view monthKey) {
  auto ym = parseYearMonth(monthKey);
  return ym ? ym->plus(-1).key() : std::string(monthKey);
}

// A count of 0 or less gives an empty list.
std::vector<std::string> recentMonthKeys(std::string_view today, int count) {
  std::vector<std::string> keys;
  const YearMonth now = monthOfToday(today);
  for (int i = 0; i < count; ++i) keys.push_back(now.plus(-i).key());
  return keys;
}

int daysInMonth(std::string_view monthKey) {
  auto ym = parseYearMonth(monthKey);
  return ym ? ym->length() : 0;
}

// Zero-padded keys sort as text in calendar order, so string comparison is enough. With today
// 2026-03-12, "2026-02" gives 28, "2026-03" gives 12 and "2026-04" gives 0.
int daysElapsedInMonth(std::string_view monthKey, std::string_view today) {
  const std::string current = currentMonthKey(today);
  const std::string key(monthKey.substr(0, 7));
  if (key == current) {
    int d = 0;
    return today.size() >= 10 && digits(today, 8, 2, d) ? d : 0;
  }
  if (key < current) return daysInMonth(key);
  return 0;
}

std::string firstDayOfMonth(std::string_view monthKey) {
  return std::string(monthKey.substr(0, 7)) + "-01";
}

std::string firstDayOfNextMonth(std::string_view monthKey) {
  auto ym = parseYearMonth(monthKey);
  // For an unreadable key this is the same text firstDayOfMonth() returns, so a half-open query
  // between the two matches no row.
  return ym ? ym->plus(1).firstDay() : firstDayOfMonth(monthKey);
}

double percentChange(double current, double base) {
  if (base <= 0) return 0;
  return (current - base) / base * 100;
}

std::string pluralize(long long count, std::string_view singular, std::string_view plural) {
  return std::string(count == 1 ? singular : plural);
}

std::string formatDisplayDate(std::string_view date) {
  auto day = parseIsoDate(date);
  if (!day) return std::string(date);
  const year_month_day ymd{sys_days{days{*day}}};
  // Months count from 1 and the array from 0. The first three letters serve as the short name.
  const std::string_view name = kMonthNames[static_cast<unsigned>(ymd.month()) - 1].substr(0, 3);
  return std::string(name) + " " + std::to_string(static_cast<unsigned>(ymd.day())) + ", " +
         std::string(date.substr(0, 4));
}

std::string formatMonthTitle(std::string_view monthKey) {
  auto ym = parseYearMonth(monthKey);
  if (!ym) return std::string(monthKey);
  return std::string(kMonthNames[ym->month - 1]) + " " + std::string(monthKey.substr(0, 4));
}

std::string formatMonthLabel(std::string_view monthKey) {
  auto ym = parseYearMonth(monthKey);
  if (!ym) return std::string(monthKey);
  return std::string(kMonthNames[ym->month - 1].substr(0, 3)) + " " +
         std::string(monthKey.substr(0, 4));
}

}  // namespace kesto
