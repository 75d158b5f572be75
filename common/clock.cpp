/*
 * Turns epoch milliseconds into date texts using integer arithmetic. An instant is split into
 * whole days and a rest, and the days become a calendar date; only the local offset comes from the
 * C library's time zone data.
 */
#include "common/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace kesto {
namespace {

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void civilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
  // Counts from 1 March of year 0, so that a leap day falls at the end of a year. Day 0 becomes
  // 719468: era 4, year of era 369, day of year 306, which gives 1 January 1970.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yy + (m <= 2));
}

// Rounds down where plain division rounds towards zero: -1 ms belongs to day -1, at 23:59:59.999,
// not to day 0.
int64_t floorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

std::string formatIsoUtc(int64_t epochMs) {
  const int64_t days = floorDiv(epochMs, 86400000);
  const int64_t msOfDay = epochMs - days * 86400000;
  int y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", y, m, d,
                static_cast<int>(msOfDay / 3600000), static_cast<int>(msOfDay / 60000 % 60),
                static_cast<int>(msOfDay / 1000 % 60), static_cast<int>(msOfDay % 1000));
  return buf;
}

std::string Clock::nowIso() const {
  return formatIsoUtc(nowMs());
}

std::string Clock::todayLocal() const {
  const int64_t now = nowMs();
  // At 23:30 UTC an offset of 3600 moves the instant to 00:30, so the next day's date is given.
  const int64_t localMs = now + utcOffsetSeconds(now) * 1000;
  int y;
  unsigned m, d;
  civilFromDays(floorDiv(localMs, 86400000), y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, d);
  return buf;
}

int64_t SystemClock::nowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t SystemClock::utcOffsetSeconds(int64_t epochMs) const {
  const std::time_t t = static_cast<std::time_t>(floorDiv(epochMs, 1000));
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

}  // namespace kesto
