#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "storage/recurring_store.h"

namespace kesto {

// Rounds to the nearest whole number, halves upwards (−2.5 → −2, 2.5 → 3).
inline long long roundWhole(double value) {
  return static_cast<long long>(std::floor(value + 0.5));
}

// 0 = Sunday … 6 = Saturday of a "yyyy-MM-dd" date, from the calendar date alone (no time
// zone takes part); none for an unreadable date.
std::optional<int> weekdayOf(std::string_view date);
inline bool isWeekend(std::string_view date) {
  const std::optional<int> day = weekdayOf(date);
  return day && (*day == 0 || *day == 6);
}

// The date `months` calendar months before `date`, the day clamped to the length of the
// month reached (2026-08-31 minus 6 months is 2026-02-28).
std::string monthsBefore(std::string_view date, int months);

// Whole days from `from` to `to` (negative when `to` is earlier); none for an unreadable
// date.
std::optional<int> daysBetween(std::string_view from, std::string_view to);

// One entry of a recurring charge's price history.
struct PricePoint {
  std::string date;
  double amount = 0;
};
// The history as points, oldest first; none when an entry lacks a date or an amount.
std::optional<std::vector<PricePoint>> priceHistoryOf(const RecurringCharge& charge);

// The merchant as the findings and digests show it: the raw text, else the normalized one.
inline const std::string& merchantShown(const std::string& raw, const std::string& normalized) {
  return raw.empty() ? normalized : raw;
}

// A JSON number, or null.
template <typename T>
Json numberOrNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace kesto
