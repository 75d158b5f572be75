/*
 * Runs the anomaly detectors on small made-up histories and checks what is reported on either side
 * of their limits. The detector tests add rows or recurring charges, run a detection and look at
 * the findings of one type. The tests of runDetection go further: it stores new findings, removes
 * old ones and records the day, so their steps build on each other and must keep their order. The
 * last test checks the text made from a list of findings.
 */
#include "insights/anomaly_service.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "storage/database_settings_store.h"
#include "tests/insights/insight_fixture.h"

namespace kesto {
namespace {

using fixtures::InsightTest;

// Today is Sunday 2026-03-15 (the fixture's clock).
class AnomalyServiceTest : public InsightTest {
 protected:
  AnomalyService anomalies{service, clock};

  // Runs the whole detection and keeps one type, because the same rows can trigger several: two
  // equal charges at an unknown merchant are both a duplicate and a new merchant.
  std::vector<Anomaly> found(const std::string& type) {
    std::vector<Anomaly> out;
    for (Anomaly& a : anomalies.detect()) {
      if (a.type == type) out.push_back(std::move(a));
    }
    return out;
  }
  int64_t countFor(const std::vector<Anomaly>& list, const std::string& merchant) {
    return std::count_if(list.begin(), list.end(),
                         [&](const Anomaly& a) { return a.merchantName == merchant; });
  }
};

TEST_F(AnomalyServiceTest, UnusualAmountNeedsFiveRowsAndStrictlyMoreThanTwoDeviations) {
  struct Case {
    std::string category;
    std::vector<double> earlier;  // the sample before this month
    const char* severity;         // nullptr: not reported
  };
  // The sample includes the charge being judged, and the deviation divides by the full number of
  // rows. Groceries: the mean is 180 / 5 = 36 and the deviation sqrt(5120 / 5) = 32, so 100 sits
  // on the limit, not above it. Dining has mean 33.3 and deviation 29.8, a limit of 93, which 100
  // passes at 2.2 deviations. In subscriptions it lies 3.2 deviations out, and the severity is
  // high.
  const std::vector<Case> cases{
      {"groceries", {20, 20, 20, 20}, nullptr},  // m = 36, s = 32: 100 is exactly m + 2s
      {"dining", {20, 20, 20, 20, 20}, "medium"},
      {"shopping", {20, 20, 20}, nullptr},  // four rows in all
      {"subscriptions", std::vector<double>(10, 10), "high"},
  };
  for (const Case& c : cases) {
    for (double amount : c.earlier) add("2026-01-10", -amount, c.category);
    add("2026-03-10", -100, c.category, "Big " + c.category);
  }
  const std::vector<Anomaly> unusual = found("unusual_amount");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    auto it = std::find_if(unusual.begin(), unusual.end(),
                           [&](const Anomaly& a) { return a.categoryId == c.category; });
    if (!c.severity) {
      EXPECT_EQ(it, unusual.end());
      continue;
    }
    ASSERT_NE(it, unusual.end());
    EXPECT_EQ(it->severity, c.severity);
    EXPECT_EQ(it->amount, 100);
    EXPECT_EQ(it->title, "Unusual $100.00 charge at Big " + c.category);
    EXPECT_EQ(it->transactionIds.size(), 1u);
  }
  // The total also rules out findings for the January rows.
  EXPECT_EQ(unusual.size(), 2u);
}

TEST_F(AnomalyServiceTest, DuplicatesWithinThreeDaysOutsideRecurringMerchants) {
  add("2026-03-01", -9.99, "dining", "Cafe A");
  add("2026-03-04", -9.99, "dining", "Cafe A");
  add("2026-03-01", -9.99, "dining", "Cafe B");
  add("2026-03-05", -9.99, "dining", "Cafe B");
  add("2026-03-01", -9.99, "dining", "Cafe C");
  add("2026-03-02", -9.99, "dining", "Cafe C");
  // The recurring entry is in capitals and still covers the rows of Cafe C.
  addRecurring("CAFE C", 9.99, "monthly");
  // Findings are made per pair: March 2 and 3, 3 and 4, and 2 and 4 all lie within three days, so
  // three charges give three findings.
  for (const char* day : {"2026-03-02", "2026-03-03", "2026-03-04"})
    add(day, -5, "dining", "Cafe D");
  add("2026-03-02", -5, "dining", "Cafe E");
  add("2026-03-03", -5.01, "dining", "Cafe E");

  const std::vector<Anomaly> duplicates = found("duplicate_charge");
  EXPECT_EQ(countFor(duplicates, "Cafe A"), 1);
  EXPECT_EQ(countFor(duplicates, "Cafe B"), 0);
  EXPECT_EQ(countFor(duplicates, "Cafe C"), 0);
  EXPECT_EQ(countFor(duplicates, "Cafe D"), 3);
  EXPECT_EQ(countFor(duplicates, "Cafe E"), 0);
  EXPECT_EQ(duplicates.front().description,
            "Two charges of $9.99 at Cafe A within 3 days. This may be an accidental double "
            "charge.");
  EXPECT_EQ(duplicates.front().transactionIds.size(), 2u);
}

TEST_F(AnomalyServiceTest, NewMerchantIsOneNotSeenEarlierInTheWindow) {
  add("2026-03-02", -5, "dining", "Fresh");
  add("2026-03-09", -6, "dining", "Fresh");
  add("2025-08-10", -5, "dining", "Seven Months");  // before the six-month window
  add("2026-03-03", -5, "dining", "Seven Months");
  add("2026-01-10", -5, "dining", "Regular");
  add("2026-03-03", -5, "dining", "Regular");
  add("2026-03-04", 50, "income", "Payer");  // money in is never a new merchant finding

  const std::vector<Anomaly> fresh = found("new_merchant");
  EXPECT_EQ(countFor(fresh, "Fresh"), 1);
  EXPECT_EQ(countFor(fresh, "Seven Months"), 1);
  EXPECT_EQ(countFor(fresh, "Regular"), 0);
  EXPECT_EQ(countFor(fresh, "Payer"), 0);
  EXPECT_EQ(fresh.front().amount, 5);  // the first charge, not the later 6
  EXPECT_EQ(fresh.front().severity, "low");
}

TEST_F(AnomalyServiceTest, CategorySpikeAveragesOnlyMonthsWithSpending) {
  add("2025-12-10", -100, "groceries");
  add("2026-02-10", -200, "groceries");
  add("2026-03-10", -300, "groceries");
  add("2026-02-10", -100, "dining");
  add("2026-03-10", -140, "dining");  // 40 % above: not reported

  const std::vector<Anomaly> spikes = found("category_spike");
  // January has no groceries, so the average is (100 + 200) / 2 = 150 and 300 is 100 percent above
  // it. Dividing by three months would give an average of 100 and a rise of 200 percent.
  ASSERT_EQ(spikes.size(), 1u);
  EXPECT_EQ(spikes[0].severity, "medium");
  EXPECT_EQ(spikes[0].title, "Groceries spending is 100% above average");
  EXPECT_EQ(spikes[0].description,
            "Groceries spending this month is $300.00, compared to a 3-month average of "
            "$150.00.");
  EXPECT_EQ(spikes[0].amount, 300);
  // The finding is about a category total, so it points at no single row.
  EXPECT_TRUE(spikes[0].transactionIds.empty());
}

TEST_F(AnomalyServiceTest, PriceIncreaseAboveFivePercent) {
  // From 10 to 10.5 is exactly 5 percent and stays unreported; the 10.51 below is 5.1 percent.
  addRecurring("FIVE", 10.5, "monthly",
               R"([{"date":"2026-01-05","amount":10.0},{"date":"2026-02-05","amount":10.5}])");
  addRecurring("MORE", 10.51, "monthly",
               R"([{"date":"2026-01-05","amount":10.0},{"date":"2026-02-05","amount":10.51}])");
  // A history that cannot be parsed gives no finding and does not stop the other merchants from
  // being checked.
  addRecurring("BROKEN", 12, "monthly", "not json");
  // The price doubles, but an inactive charge is not reported.
  addRecurring("PAUSED", 20, "monthly",
               R"([{"date":"2026-01-05","amount":10.0},{"date":"2026-02-05","amount":20}])",
               "2025-01-01", /*active=*/false);

  const std::vector<Anomaly> increases = found("price_increase");
  ASSERT_EQ(increases.size(), 1u);
  EXPECT_EQ(increases[0].merchantName, "MORE Inc");
  EXPECT_EQ(increases[0].description,
            "MORE Inc charged $10.51, up from $10.00. Your subscription price may have "
            "increased.");
}

TEST_F(AnomalyServiceTest, WeekendSpikeReadsTheCalendarDateOnly) {
  add("2026-01-10", -100, "dining");  // Saturday
  add("2026-02-15", -100, "dining");  // Sunday
  // Counting this Monday would raise the average from 100 to 550, and March's 200 would no longer
  // stand out.
  add("2026-02-16", -900, "dining");  // Monday: not weekend spending
  add("2026-03-14", -200, "dining");  // Saturday
  // A zone far east of UTC changes the local "today", never a stored date's weekday.
  FixedClock tokyo(clock.nowMs(), 9 * 3600);
  std::vector<Anomaly> shifts;
  // found() goes through the fixture's clock, so a second service is built over the same data with
  // a clock nine hours ahead of UTC.
  for (Anomaly& a : AnomalyService(service, tokyo).detect()) {
    if (a.type == "pattern_shift") shifts.push_back(std::move(a));
  }
  ASSERT_EQ(shifts.size(), 1u);
  EXPECT_EQ(shifts[0].amount, 200);
  EXPECT_EQ(shifts[0].description,
            "Weekend spending this month is $200.00, compared to a 3-month average of $100.00.");
}

// A run that finds nothing still counts: it stores today's date, and detection is not due again
// until the date changes.
TEST_F(AnomalyServiceTest, EmptyTablesFindNothingAndTheRunIsRecorded) {
  EXPECT_TRUE(anomalies.shouldRunDetection());
  EXPECT_TRUE(anomalies.runDetection().empty());
  EXPECT_EQ(getSetting(service, kDbSettingLastAnomalyDetection), "2026-03-15");
  EXPECT_FALSE(anomalies.shouldRunDetection());
  setToday("2026-03-16");
  EXPECT_TRUE(anomalies.shouldRunDetection());
}

TEST_F(AnomalyServiceTest, RunStoresEachOpenFindingOnceAndPrunesOldOnes) {
  const Transaction first = add("2026-03-01", -9.99, "dining", "Cafe A");
  add("2026-03-02", -9.99, "dining", "Cafe A");
  Anomaly old;
  old.id = "old";
  old.type = "price_increase";
  old.severity = "medium";
  // Ages of 61 and 59 days put one finding on either side of the pruning limit. The LL suffix is
  // needed because 61 times 86,400,000 is about 5.3 billion, more than a 32-bit int can hold.
  old.detectedAt = formatIsoUtc(clock.nowMs() - 61LL * 86'400'000);
  insertAnomaly(service, old);
  old.id = "recent";
  old.detectedAt = formatIsoUtc(clock.nowMs() - 59LL * 86'400'000);
  insertAnomaly(service, old);

  // The result holds what this run stored, so the open "recent" finding is not in it.
  const std::vector<Anomaly> stored = anomalies.runDetection();
  std::vector<std::string> types;
  for (const Anomaly& a : stored) types.push_back(a.type);
  EXPECT_EQ(types, (std::vector<std::string>{"duplicate_charge", "new_merchant"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM anomalies WHERE id = 'old'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM anomalies WHERE id = 'recent'"), 1);

  // The same findings are open: a second run adds nothing. Flagged rows are skipped too.
  EXPECT_TRUE(anomalies.runDetection().empty());
  // The recent finding plus the two from the first run.
  EXPECT_EQ(count("SELECT COUNT(*) FROM anomalies"), 3);

  // Dismissed findings block nothing; a merchant dismissed three times stays quiet.
  db().execute("UPDATE anomalies SET is_dismissed = 1");
  // This silences new_merchant findings for Cafe A; the duplicate charge at the same cafe still
  // comes back below.
  db().execute(
      "INSERT INTO anomaly_preferences (id, type, merchant_pattern, last_dismissed, "
      "dismiss_count) VALUES ('p', 'new_merchant', 'Cafe A', '2026-03-01T00:00:00.000Z', 3)");
  const std::vector<Anomaly> again = anomalies.runDetection();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].type, "duplicate_charge");
  // The key joins the type and the transaction ids. The id t2 is the one the fixture gave the
  // second row, so the expectation depends on the order of the two add calls.
  EXPECT_EQ(anomalyKey(again[0]), "duplicate_charge|" + first.id + ",t2");
}

// Titles are joined as they come, repeats included, and an empty list gives no text at all instead
// of a count of zero.
TEST(AnomalyAnnouncement, CountsAndPluralizes) {
  Anomaly a;
  a.title = "New merchant: Fresh";
  EXPECT_EQ(anomalyAnnouncement({}), std::nullopt);
  EXPECT_EQ(anomalyAnnouncement({a}), "1 new alert: New merchant: Fresh");
  EXPECT_EQ(anomalyAnnouncement({a, a}), "2 new alerts: New merchant: Fresh, New merchant: Fresh");
}

}  // namespace
}  // namespace kesto
