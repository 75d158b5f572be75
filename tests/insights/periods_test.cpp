#include "insights/periods.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

struct RangeCase {
  const char* preset;
  const char* today;
  std::optional<std::string> customStart;
  std::optional<std::string> customEnd;
  DateRange current;
  DateRange comparison;
};

TEST(PeriodsTest, PresetsResolveToTheirCurrentAndComparisonRanges) {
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

TEST(PeriodsTest, PresetValuesAndLabelsRoundTrip) {
  EXPECT_EQ(presetLabel(*parsePreset("last_3_months")), "Last 3 Months");
  EXPECT_EQ(presetLabel(*parsePreset("custom")), "Custom Range");
  EXPECT_EQ(presetValue(DateRangePreset::ThisYear), "this_year");
  EXPECT_FALSE(parsePreset("This Month"));
}

TEST(PeriodsTest, MonthFunctions) {
  EXPECT_EQ(currentMonthKey("2026-01-31"), "2026-01");
  EXPECT_EQ(nextMonthKey("2025-12-31"), "2026-01");
  EXPECT_EQ(previousMonthKey("2026-01"), "2025-12");
  EXPECT_EQ(recentMonthKeys("2026-02-10", 4),
            (std::vector<std::string>{"2026-02", "2026-01", "2025-12", "2025-11"}));
  EXPECT_EQ(daysInMonth("2024-02"), 29);
  EXPECT_EQ(daysInMonth("2026-02"), 28);
  EXPECT_EQ(daysInMonth("2026-04"), 30);
  EXPECT_EQ(daysElapsedInMonth("2026-03", "2026-03-15"), 15);
  EXPECT_EQ(daysElapsedInMonth("2026-02", "2026-03-15"), 28);  // last month: its full length
  EXPECT_EQ(daysElapsedInMonth("2026-04", "2026-03-15"), 0);   // next month
  EXPECT_EQ(firstDayOfNextMonth("2025-12"), "2026-01-01");
}

TEST(PeriodsTest, PercentChangeAndPluralize) {
  EXPECT_EQ(percentChange(120, 0), 0);
  EXPECT_EQ(percentChange(90, 100), -10);
  EXPECT_EQ(percentChange(5, -3), 0);
  EXPECT_DOUBLE_EQ(percentChange(1, 3), (1.0 - 3.0) / 3.0 * 100);
  EXPECT_EQ(pluralize(1, "transaction", "transactions"), "transaction");
  EXPECT_EQ(pluralize(0, "transaction", "transactions"), "transactions");
}

TEST(PeriodsTest, DisplayFormats) {
  EXPECT_EQ(formatDisplayDate("2026-03-05"), "Mar 5, 2026");
  EXPECT_EQ(formatDisplayDate("2026-12-31"), "Dec 31, 2026");
  EXPECT_EQ(formatDisplayDate(""), "");
  EXPECT_EQ(formatDisplayDate("2026-02-30"), "2026-02-30");
  EXPECT_EQ(formatDisplayDate("03/05/2026"), "03/05/2026");
  EXPECT_EQ(formatMonthTitle("2026-09"), "September 2026");
  EXPECT_EQ(formatMonthLabel("2026-09"), "Sep 2026");
}

TEST(PeriodsTest, IsoDatesParseOnlyRealDays) {
  EXPECT_EQ(parseIsoDate("1970-01-02"), 1);
  EXPECT_EQ(parseIsoDate("1969-12-31"), -1);
  EXPECT_FALSE(parseIsoDate("2026-13-01"));
  EXPECT_FALSE(parseIsoDate("2025-02-29"));
  EXPECT_FALSE(parseIsoDate("2026-1-01"));
  EXPECT_FALSE(parseIsoDate("2026-01-01T00:00"));
  EXPECT_EQ(formatIsoDate(*parseIsoDate("2024-02-29")), "2024-02-29");
}

}  // namespace
}  // namespace kesto
