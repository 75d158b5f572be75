/*
 * Date arithmetic on ISO texts and a strict reader for stored price histories, used for insight
 * figures. Unreadable input mostly comes back as none rather than as a guessed value.
 */
#include "insights/insight_math.h"

#include <algorithm>

#include "insights/periods.h"

namespace kesto {

std::optional<int> weekdayOf(std::string_view date) {
  const std::optional<DayNumber> day = parseIsoDate(date);
  // The remainder is negative before 1970, so 7 is added first: day -1 gives -1 + 7 + 4 = 10, and
  // 10 % 7 = 3, a Wednesday.
  if (!day) return std::nullopt;
  // 1970-01-01 was a Thursday (4).
  return ((*day % 7) + 7 + 4) % 7;
}

std::string monthsBefore(std::string_view date, int months) {
  std::string key = monthKeyOf(date);
  for (int i = 0; i < months; ++i) key = previousMonthKey(key);
  int day = 1;
  // A text too short to hold a day counts as the 1st, and a day of 00 is raised to 1.
  if (date.size() >= 10) day = std::max(1, std::atoi(std::string(date.substr(8, 2)).c_str()));
  day = std::min(day, daysInMonth(key));
  std::string result = key + "-";
  if (day < 10) result += "0";
  return result + std::to_string(day);
}

std::optional<int> daysBetween(std::string_view from, std::string_view to) {
  const std::optional<DayNumber> a = parseIsoDate(from);
  const std::optional<DayNumber> b = parseIsoDate(to);
  if (!a || !b) return std::nullopt;
  return *b - *a;
}

// One malformed entry discards the whole history, so callers never compare prices across a gap. An
// empty array gives an empty list, not none, so callers must check the size.
std::optional<std::vector<PricePoint>> priceHistoryOf(const RecurringCharge& charge) {
  if (!charge.priceHistory.is_array()) return std::nullopt;
  std::vector<PricePoint> points;
  for (const Json& entry : charge.priceHistory) {
    if (!entry.is_object() || !entry.contains("amount") || !entry["amount"].is_number()) {
      return std::nullopt;
    }
    PricePoint point;
    point.amount = entry["amount"].get<double>();
    if (entry.contains("date") && entry["date"].is_string()) {
      point.date = entry["date"].get<std::string>();
    } else {
      return std::nullopt;
    }
    points.push_back(std::move(point));
  }
  return points;
}

}  // namespace kesto
