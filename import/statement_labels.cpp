/*
 * Builds the display texts for statements, import dates, file sizes and transaction counts. Dates
 * go through one strict parser and one formatter, so they look the same in each label, and text
 * that does not parse is passed through instead of failing. The statement label combines the
 * account name with the period, and the duplicate message builds on that label. Only the local
 * date label needs a clock, for the offset from UTC.
 */
#include "import/statement_labels.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "common/text.h"

namespace kesto {
namespace {

constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kBullets = "\u2022\u2022\u2022";

// Accepts ASCII digits only, so signs and spaces give nothing. The from_chars result goes
// unchecked because callers pass two or four characters, which always fit an int.
std::optional<int> digits(std::string_view text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Reads the first ten characters and ignores the rest, so a full timestamp works too. The length
// test must come first, as it makes the indexing valid.
std::optional<std::chrono::year_month_day> parseDay(std::string_view text) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto y = digits(text.substr(0, 4));
  const auto m = digits(text.substr(5, 2));
  const auto d = digits(text.substr(8, 2));
  if (!y || !m || !d) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{*y},
                                        std::chrono::month{static_cast<unsigned>(*m)},
                                        std::chrono::day{static_cast<unsigned>(*d)}};
  // Rejects impossible dates such as 2026-02-30, and guarantees dayText a month from 1 to 12 for
  // its table index.
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

std::string dayText(const std::chrono::year_month_day& ymd) {
  return std::string(kMonths[static_cast<unsigned>(ymd.month()) - 1]) + " " +
         std::to_string(static_cast<unsigned>(ymd.day())) + ", " +
         std::to_string(static_cast<int>(ymd.year()));
}

}  // namespace

std::string formatStatementDate(std::string_view date) {
  // The exact length is required because parseDay alone would also accept a timestamp and silently
  // drop its time.
  const auto ymd = date.size() == 10 ? parseDay(date) : std::nullopt;
  return ymd ? dayText(*ymd) : std::string(date);
}

std::string formatAccountName(std::string_view institution, std::string_view accountLastFour) {
  const std::string name = trimWhiteSpace(institution);
  const std::string lastFour = trimWhiteSpace(accountLastFour);
  if (name.empty() && lastFour.empty()) return "Unnamed account";
  if (lastFour.empty()) return name;
  if (name.empty()) return std::string(kBullets) + lastFour;
  return name + " " + std::string(kBullets) + lastFour;
}

std::string statementLabel(const Statement& statement) {
  // Tested with the same trimming as formatAccountName, so its "Unnamed account" text never
  // appears in a label.
  if (trimWhiteSpace(statement.institution).empty() &&
      trimWhiteSpace(statement.accountLastFour).empty()) {
    return statement.fileName;
  }
  std::string label = formatAccountName(statement.institution, statement.accountLastFour);
  if (!statement.periodStart.empty() && !statement.periodEnd.empty()) {
    label += " \u00b7 " + formatStatementDate(statement.periodStart) + " \u2013 " +
             formatStatementDate(statement.periodEnd);
  }
  return label;
}

std::string duplicateStatementMessage(const Statement& found) {
  const std::string_view importedAt = found.importedAt;
  // Keeps the date part of a timestamp, as formatStatementDate wants exactly ten characters;
  // shorter text stays whole. The day is the stored one, with no shift to local time.
  const std::string day(importedAt.substr(0, std::min<std::size_t>(importedAt.size(), 10)));
  return "This statement was already imported on " + formatStatementDate(day) + " as " +
         statementLabel(found) + ", so it was not read again.";
}

std::string fileSizeLabel(uint64_t bytes) {
  if (bytes == 0) return "0 B";
  constexpr std::array<const char*, 4> kUnits{"B", "KB", "MB", "GB"};
  std::size_t unit = 0;
  double value = static_cast<double>(bytes);
  // For 1536 bytes one division gives 1.5 and the unit KB. The loop stops at the last unit, so 5 *
  // 1024^4 bytes read "5120.0 GB".
  while (unit + 1 < kUnits.size() && value >= 1024) {
    value /= 1024;
    ++unit;
  }
  if (unit == 0) return std::to_string(bytes) + " B";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f %s", value, kUnits[unit]);
  return buffer;
}

std::string transactionCountLabel(int64_t count) {
  return std::to_string(count) + (count == 1 ? " transaction" : " transactions");
}

std::string localDateLabel(std::string_view isoUtc, const Clock& clock) {
  const auto ymd = parseDay(isoUtc);
  if (!ymd) return std::string(isoUtc);
  // Time of day "THH:MM:SS…": missing parts count as midnight.
  int64_t seconds = 0;
  if (isoUtc.size() >= 16 && isoUtc[10] == 'T') {
    const auto h = digits(isoUtc.substr(11, 2));
    const auto m = digits(isoUtc.substr(14, 2));
    const auto s = isoUtc.size() >= 19 ? digits(isoUtc.substr(17, 2)) : std::optional<int>(0);
    // One unreadable part leaves the whole time at midnight.
    if (h && m && s) seconds = *h * 3600 + *m * 60 + *s;
  }
  const auto day = std::chrono::sys_days{*ymd};
  const int64_t epochMs =
      (static_cast<int64_t>(day.time_since_epoch().count()) * 86400 + seconds) * 1000;
  // The offset is asked for the instant itself, not for the present. For example, 23:30 UTC on Mar
  // 5 with an offset of 3600 seconds becomes 00:30, so the label says Mar 6.
  const int64_t local = epochMs / 1000 + clock.utcOffsetSeconds(epochMs);
  const auto localDay =
      std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{std::chrono::seconds{local}});
  return dayText(std::chrono::year_month_day{localDay});
}

}  // namespace kesto
