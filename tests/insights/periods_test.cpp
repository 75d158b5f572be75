/*
 * Pins the date arithmetic behind reporting periods: presets become a current and a comparison
 * range, ranges are stepped or moved to hold a given date, and month keys and labels are derived
 * from ISO date text. Today is passed in wherever it matters, so the results depend on neither a
 * clock nor a database. Ranges include both their first and their last day. The larger tests loop
 * over tables of cases, and their failure messages name the input that went wrong.
 */
#include "insights/periods.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

// The custom dates are used by the custom preset, and a missing one is filled from the current
// month: a start of 2026-03-20 alone runs to 2026-03-31.
struct RangeCase {
  const char* preset;
  const char* today;
  std::optional<std::string> customStart;
  std::optional<std::string> customEnd;
  DateRange current;
  DateRange comparison;
};

TEST(PeriodsTest, PresetsResolveToTheirCurrentAndComparisonRanges) {
  // Presets run to the end of the month even when today is earlier, and "last" spans of several
  // months include the current one: on 2026-02-10 three months are December to February, compared
  // with September to November. Custom ranges are compared by days instead. So custom without
  // dates and the unknown preset both give March, but the first looks back 31 days to 2026-01-29
  // and the second takes the whole of February.
  const RangeCase cases[] = {
      {"all_time",
       "2026-03-15",
       {},
       {},
       {"1970-01-01", "2099-12-31"},
       {"1970-01-01", "1970-01-01"}},
      {"this_month",
       "2026-03-31",
       {},
       {},
       {"2026-03-01", "2026-03-31"},
       {"2026-02-01", "2026-02-28"}},
      {"this_month",
       "2024-03-31",
       {},
       {},
       {"2024-03-01", "2024-03-31"},
       {"2024-02-01", "2024-02-29"}},
      {"last_month",
       "2026-01-10",
       {},
       {},
       {"2025-12-01", "2025-12-31"},
       {"2025-11-01", "2025-11-30"}},
      {"last_3_months",
       "2026-02-10",
       {},
       {},
       {"2025-12-01", "2026-02-28"},
       {"2025-09-01", "2025-11-30"}},
      {"last_6_months",
       "2026-03-15",
       {},
       {},
       {"2025-10-01", "2026-03-31"},
       {"2025-04-01", "2025-09-30"}},
      {"last_12_months",
       "2026-03-15",
       {},
       {},
       {"2025-04-01", "2026-03-31"},
       {"2024-04-01", "2025-03-31"}},
      {"this_year",
       "2026-03-15",
       {},
       {},
       {"2026-01-01", "2026-12-31"},
       {"2025-01-01", "2025-12-31"}},
      {"custom",
       "2026-03-15",
       "2026-01-10",
       "2026-01-19",
       {"2026-01-10", "2026-01-19"},
       {"2025-12-31", "2026-01-09"}},
      {"custom", "2026-03-15", {}, {}, {"2026-03-01", "2026-03-31"}, {"2026-01-29", "2026-02-28"}},
      {"custom",
       "2026-03-15",
       "2026-03-20",
       {},
       {"2026-03-20", "2026-03-31"},
       {"2026-03-08", "2026-03-19"}},
      {"bogus", "2026-03-15", {}, {}, {"2026-03-01", "2026-03-31"}, {"2026-02-01", "2026-02-28"}},
  };
  for (const RangeCase& c : cases) {
    const ResolvedRange r = resolveDateRange(c.preset, c.today, c.customStart, c.customEnd);
    EXPECT_EQ(r.current, c.current) << c.preset << " on " << c.today;
    EXPECT_EQ(r.comparison, c.comparison) << c.preset << " on " << c.today;
  }
}

struct StepCase {
  DateRange range;
  DateRange previous;
  DateRange next;
};

TEST(PeriodsTest, RangesStepByTheirOwnSize) {
  // What counts is whether a range starts on the first and ends on the last day of a month. March
  // 1 to 31 does, so it steps back to the 28 days of February. March 2 to 31 does not, so it steps
  // by its 30 days to January 31 through March 1.
  const StepCase cases[] = {
      // A month by a month, whatever its length.
      {{"2026-03-01", "2026-03-31"}, {"2026-02-01", "2026-02-28"}, {"2026-04-01", "2026-04-30"}},
      {{"2024-01-01", "2024-01-31"}, {"2023-12-01", "2023-12-31"}, {"2024-02-01", "2024-02-29"}},
      // Whole months by their count; a calendar year by a year.
      {{"2025-12-01", "2026-02-28"}, {"2025-09-01", "2025-11-30"}, {"2026-03-01", "2026-05-31"}},
      {{"2026-01-01", "2026-12-31"}, {"2025-01-01", "2025-12-31"}, {"2027-01-01", "2027-12-31"}},
      // Any other range by its count of days.
      {{"2026-01-10", "2026-01-19"}, {"2025-12-31", "2026-01-09"}, {"2026-01-20", "2026-01-29"}},
      {{"2026-03-02", "2026-03-31"}, {"2026-01-31", "2026-03-01"}, {"2026-04-01", "2026-04-30"}},
      {{"2026-03-05", "2026-03-05"}, {"2026-03-04", "2026-03-04"}, {"2026-03-06", "2026-03-06"}},
  };
  for (const StepCase& c : cases) {
    EXPECT_EQ(stepRange(c.range, -1), c.previous) << c.range.start << " " << c.range.end;
    EXPECT_EQ(stepRange(c.range, 1), c.next) << c.range.start << " " << c.range.end;
  }
}

struct HoldingCase {
  DateRange range;
  const char* date;
  DateRange holding;
  const char* label;
};

TEST(PeriodsTest, TheRangeOfTheSameSizeThatHoldsADate) {
  // The moved range keeps its size and ends with the month, year or day that holds the date. April
  // to March is twelve months but no calendar year, so October 2024 becomes its last month and it
  // starts in November 2023. January to December moves to the whole of 2024 instead. Ten days end
  // on October 17 itself and so begin on the 8th.
  const HoldingCase cases[] = {
      {{"2026-03-01", "2026-03-31"}, "2024-10-17", {"2024-10-01", "2024-10-31"}, "October 2024"},
      {{"2025-04-01", "2026-03-31"},
       "2024-10-17",
       {"2023-11-01", "2024-10-31"},
       "Nov 2023 – Oct 2024"},
      {{"2026-01-01", "2026-12-31"}, "2024-10-17", {"2024-01-01", "2024-12-31"}, "2024"},
      {{"2024-01-01", "2025-12-31"}, "2022-03-01", {"2021-01-01", "2022-12-31"}, "2021 – 2022"},
      {{"2026-01-10", "2026-01-19"},
       "2024-10-17",
       {"2024-10-08", "2024-10-17"},
       "Oct 8, 2024 – Oct 17, 2024"},
  };
  for (const HoldingCase& c : cases) {
    const DateRange holding = rangeHolding(c.range, c.date);
    EXPECT_EQ(holding, c.holding) << c.date;
    // The label is made from the dates alone, so it takes the shortest form that fits them. Its
    // separator is an en dash, which a hyphen would not match.
    EXPECT_EQ(rangeLabel(holding), c.label) << c.date;
  }
  // A single day is shown once, not as a range from itself to itself.
  EXPECT_EQ(rangeLabel({"2026-03-05", "2026-03-05"}), "Mar 5, 2026");
  // An unreadable date moves nothing.
  EXPECT_EQ(rangeHolding({"2026-03-01", "2026-03-31"}, "soon"),
            (DateRange{"2026-03-01", "2026-03-31"}));
}

TEST(PeriodsTest, PresetValuesAndLabelsRoundTrip) {
  // An unknown value gives an empty optional, so only values known to parse may be dereferenced
  // like this. The display labels are not accepted as values, as the last check shows.
  EXPECT_EQ(presetLabel(*parsePreset("last_3_months")), "Last 3 Months");
  EXPECT_EQ(presetLabel(*parsePreset("custom")), "Custom Range");
  EXPECT_EQ(presetValue(DateRangePreset::ThisYear), "this_year");
  EXPECT_EQ(presetLabel(*parsePreset("last_12_months")), "Last 12 Months");
  EXPECT_FALSE(parsePreset("This Month"));
}

TEST(PeriodsTest, MonthFunctions) {
  EXPECT_EQ(currentMonthKey("2026-01-31"), "2026-01");
  // This takes a full date, while previousMonthKey takes a month key. Both have to carry over the
  // end of the year.
  EXPECT_EQ(nextMonthKey("2025-12-31"), "2026-01");
  EXPECT_EQ(previousMonthKey("2026-01"), "2025-12");
  // Newest first, with the current month as the first of the four.
  EXPECT_EQ(recentMonthKeys("2026-02-10", 4),
            (std::vector<std::string>{"2026-02", "2026-01", "2025-12", "2025-11"}));
  EXPECT_EQ(daysInMonth("2024-02"), 29);
  EXPECT_EQ(daysInMonth("2026-02"), 28);
  EXPECT_EQ(daysInMonth("2026-04"), 30);
  // Today itself counts as elapsed.
  EXPECT_EQ(daysElapsedInMonth("2026-03", "2026-03-15"), 15);
  EXPECT_EQ(daysElapsedInMonth("2026-02", "2026-03-15"), 28);  // last month: its full length
  EXPECT_EQ(daysElapsedInMonth("2026-04", "2026-03-15"), 0);   // next month
  EXPECT_EQ(firstDayOfNextMonth("2025-12"), "2026-01-01");
}

TEST(PeriodsTest, PercentChangeAndPluralize) {
  // A base of zero or below gives 0, so callers need no check of their own before dividing.
  EXPECT_EQ(percentChange(120, 0), 0);
  EXPECT_EQ(percentChange(90, 100), -10);
  EXPECT_EQ(percentChange(5, -3), 0);
  // The result, about -66.67, has no exact double, so it is compared with a small tolerance.
  EXPECT_DOUBLE_EQ(percentChange(1, 3), (1.0 - 3.0) / 3.0 * 100);
  EXPECT_EQ(pluralize(1, "transaction", "transactions"), "transaction");
  EXPECT_EQ(pluralize(0, "transaction", "transactions"), "transactions");
}

TEST(PeriodsTest, DisplayFormats) {
  EXPECT_EQ(formatDisplayDate("2026-03-05"), "Mar 5, 2026");
  EXPECT_EQ(formatDisplayDate("2026-12-31"), "Dec 31, 2026");
  EXPECT_EQ(formatDisplayDate(""), "");
  // Text that names no real day comes back unchanged. This one has the right form, but February
  // has no 30th.
  EXPECT_EQ(formatDisplayDate("2026-02-30"), "2026-02-30");
  EXPECT_EQ(formatDisplayDate("03/05/2026"), "03/05/2026");
  EXPECT_EQ(formatMonthTitle("2026-09"), "September 2026");
  EXPECT_EQ(formatMonthLabel("2026-09"), "Sep 2026");
}

TEST(PeriodsTest, IsoDatesParseOnlyRealDays) {
  // Days are counted from 1970-01-01 and are negative before it. An empty optional never equals a
  // number, so a failed parse fails here too.
  EXPECT_EQ(parseIsoDate("1970-01-02"), 1);
  EXPECT_EQ(parseIsoDate("1969-12-31"), -1);
  EXPECT_FALSE(parseIsoDate("2026-13-01"));
  EXPECT_FALSE(parseIsoDate("2025-02-29"));
  // The month and day need two digits each, and nothing may follow the day.
  EXPECT_FALSE(parseIsoDate("2026-1-01"));
  EXPECT_FALSE(parseIsoDate("2026-01-01T00:00"));
  EXPECT_EQ(formatIsoDate(*parseIsoDate("2024-02-29")), "2024-02-29");
}

}  // namespace
}  // namespace kesto
