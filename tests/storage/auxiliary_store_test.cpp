/*
 * Runs the smaller stores against the fixture's database: settings, account names, exchange rates,
 * summaries, anomalies, recurring charges and budget goals. The store functions take the database
 * service, and those that stamp or compare times also take the fixture's fixed clock, which makes
 * exact timestamps and ages testable. Rows are written through the stores where the tests use a
 * write function, and with plain SQL for the recurring, budget and preference tables, then read
 * back through the stores.
 */
#include <gtest/gtest.h>

#include "common/error.h"
#include "storage/account_store.h"
#include "storage/anomaly_store.h"
#include "storage/budget_store.h"
#include "storage/database_settings_store.h"
#include "storage/exchange_rate_store.h"
#include "storage/recurring_store.h"
#include "storage/statement_store.h"
#include "storage/summary_store.h"
#include "tests/storage/store_fixture.h"

namespace kesto {
namespace {

using AuxiliaryStoreTest = fixtures::StoreTest;

// A missing single value reads as nullopt and a missing list as empty, without an error. This also
// shows that the fixture puts no rows of its own where these calls look.
TEST_F(AuxiliaryStoreTest, EmptyTablesReadAsEmptyResults) {
  EXPECT_EQ(getSetting(service, kDbSettingBaseCurrency), std::nullopt);
  EXPECT_TRUE(loadAccountNames(service).empty());
  EXPECT_TRUE(listAccounts(service).empty());
  EXPECT_EQ(getStoredRate(service, "EUR", "USD", "2026-01-01"), std::nullopt);
  EXPECT_TRUE(listRecurringCharges(service).empty());
  EXPECT_TRUE(recurringMerchants(service).empty());
  EXPECT_TRUE(listActiveBudgetGoals(service).empty());
  EXPECT_EQ(getBudgetGoal(service, "dining"), std::nullopt);
  EXPECT_TRUE(listAnomalies(service).empty());
  EXPECT_TRUE(openAnomalyTransactionIds(service).empty());
  EXPECT_TRUE(listAnomalyPreferences(service).empty());
  EXPECT_EQ(getDigestInsights(service, "2026-01"), std::nullopt);
  EXPECT_EQ(getAnnualSummary(service, 2025), std::nullopt);
}

TEST_F(AuxiliaryStoreTest, KeyedRowsAreReplacedNotDuplicated) {
  setSetting(service, kDbSettingLlmModel, "m1");
  setSetting(service, kDbSettingLlmModel, "m2");
  EXPECT_EQ(getSetting(service, kDbSettingLlmModel), "m2");

  saveAccountName(service, "Acme \u2022\u2022\u20221234", "First");
  saveAccountName(service, "Acme \u2022\u2022\u20221234", "Second");
  saveAccountName(service, "Other", "Gone");
  deleteAccountName(service, "Other");
  EXPECT_EQ(loadAccountNames(service),
            (std::map<std::string, std::string>{{"Acme \u2022\u2022\u20221234", "Second"}}));

  storeRate(service, "EUR", "USD", "2026-01-01", 1.1, "llm");
  // The source is not part of the key: the same pair and day from another source replaces 1.1 with
  // 1.2.
  storeRate(service, "EUR", "USD", "2026-01-01", 1.2, "frankfurter");
  EXPECT_EQ(getStoredRate(service, "EUR", "USD", "2026-01-01"), 1.2);
  // A rate is stored for one direction only, and the reverse is not worked out from it.
  EXPECT_EQ(getStoredRate(service, "USD", "EUR", "2026-01-01"), std::nullopt);

  saveDigestInsights(service, clock, "2026-01", "one");
  saveDigestInsights(service, clock, "2026-01", "two");
  EXPECT_EQ(getDigestInsights(service, "2026-01"), "two");
  // Reading "two" back would not rule out a second row for the month, so the rows are counted. The
  // timestamp is the fixed clock's time.
  EXPECT_EQ(count("SELECT COUNT(*) FROM digest_insights WHERE created_at = "
                  "'2026-03-15T12:00:00.000Z'"),
            1);
  deleteDigestInsights(service, "2026-01");
  EXPECT_EQ(getDigestInsights(service, "2026-01"), std::nullopt);

  saveAnnualSummary(service, clock, 2025, "a");
  saveAnnualSummary(service, clock, 2025, "b");
  EXPECT_EQ(getAnnualSummary(service, 2025), "b");
  deleteAnnualSummary(service, 2025);
  EXPECT_EQ(getAnnualSummary(service, 2025), std::nullopt);
}

TEST_F(AuxiliaryStoreTest, AccountsAreDistinctAndNeedBothParts) {
  // Only the id, institution and digits vary; the other fields are filled with fixed values.
  // Accounts are derived from statements, so no account is inserted directly.
  auto statement = [&](const char* id, const char* institution, const char* lastFour) {
    Statement s;
    s.id = id;
    s.fileName = s.filePath = "f";
    s.importedAt = "2026-01-01T00:00:00.000Z";
    s.institution = institution;
    s.accountLastFour = lastFour;
    insertStatement(service, s);
  };
  statement("1", "Zed", "0001");
  statement("2", "Acme", "1234");
  statement("3", "Acme", "1234");
  statement("4", "", "9999");
  statement("5", "NoDigits", "");
  std::vector<std::string> keys;
  // Statements 2 and 3 share one key and give one account, while 4 lacks the institution and 5 the
  // digits, so neither gives any. Acme is expected before Zed although it was inserted later.
  for (const auto& a : listAccounts(service)) keys.push_back(a.accountKey);
  EXPECT_EQ(keys, (std::vector<std::string>{"Acme \u2022\u2022\u20221234",
                                            "Zed \u2022\u2022\u20220001"}));
}

TEST_F(AuxiliaryStoreTest, AnomaliesArePrunedByAgeAndMapAbsentFieldsToNull) {
  // Milliseconds in a day, kept in 64 bits because 61 days come to 5270400000, which does not fit
  // in 32.
  const int64_t day = 24 * 60 * 60 * 1000;
  auto anomaly = [&](const char* id, int64_t ageDays, bool dismissed,
                     std::vector<std::string> ids) {
    Anomaly a;
    a.id = id;
    a.type = "large_transaction";
    a.severity = "high";
    a.title = a.description = "x";
    a.transactionIds = std::move(ids);
    // Ages count back from kNowMs, so they mean the same to pruneAnomalies only while the
    // fixture's clock stands at that moment.
    a.detectedAt = formatIsoUtc(kNowMs - ageDays * day);
    a.isDismissed = dismissed;
    insertAnomaly(service, a);
  };
  anomaly("recent", 59, false, {"t1", "t2"});
  anomaly("old", 61, false, {"t3"});
  anomaly("dismissed", 1, true, {"t4"});

  // Checked before pruning, while "old" still exists. The ids of all open anomalies are merged
  // into one set, and t4 is absent because its anomaly was dismissed.
  EXPECT_EQ(openAnomalyTransactionIds(service), (std::set<std::string>{"t1", "t2", "t3"}));
  // With a limit of 60 days the anomaly aged 59 stays and the one aged 61 goes. Being dismissed
  // does not matter here: that one is a day old and is kept.
  pruneAnomalies(service, clock, 60);
  const auto left = listAnomalies(service);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].id, "dismissed");  // newest first
  EXPECT_EQ(left[1].id, "recent");
  EXPECT_EQ(left[1].toJson()["categoryId"], nullptr);
  EXPECT_EQ(left[1].toJson()["amount"], nullptr);
  EXPECT_EQ(left[1].transactionIds, (std::vector<std::string>{"t1", "t2"}));
  // A trip through JSON and back must lose nothing; comparing the JSON forms covers whatever
  // fields toJson writes.
  EXPECT_EQ(Anomaly::fromJson(left[1].toJson()).toJson(), left[1].toJson());
}

TEST_F(AuxiliaryStoreTest, InsightTablesWrittenElsewhereReadAsRecords) {
  // The price history is a text column holding JSON. The rows cover a filled list, an empty list
  // and text that does not parse, which must not make the whole listing fail.
  db().execute(
      "INSERT INTO recurring_charges (id, merchant_normalized, merchant_display, typical_amount, "
      "frequency, last_charge_date, next_expected_date, first_seen_date, category_id, "
      "confidence, price_history, is_active, created_at, updated_at) VALUES "
      "('r1', 'NETFLIX', 'Netflix', 15.99, 'monthly', 'a', 'b', 'c', 'subscriptions', 'high', "
      "'[{\"date\":\"2026-01-01\",\"amount\":15.99}]', 1, 'x', 'x'), "
      "('r2', 'GYM', 'Gym', 40, 'monthly', 'a', 'b', 'c', 'health_fitness', 'low', 'garbage', 0, "
      "'x', 'x'), "
      "('r3', 'NETFLIX', 'Netflix', 7, 'annual', 'a', 'b', 'c', 'subscriptions', 'low', '[]', 1, "
      "'x', 'x')");
  const auto charges = listRecurringCharges(service);
  ASSERT_EQ(charges.size(), 3u);
  // The list includes inactive charges: r2 is inactive and still comes first. The next entry is
  // r1, with its single price point.
  EXPECT_EQ(charges[0].id, "r2");
  EXPECT_EQ(charges[0].priceHistory, Json::array());  // unparseable: no history
  EXPECT_FALSE(charges[0].isActive);
  EXPECT_EQ(charges[1].priceHistory.size(), 1u);
  // The two NETFLIX rows fold into one name, and GYM counts although its charge is inactive.
  EXPECT_EQ(recurringMerchants(service), (std::set<std::string>{"GYM", "NETFLIX"}));

  db().execute(
      "INSERT INTO budget_goals (id, category_id, monthly_limit, is_active, rollover, "
      "created_at, updated_at) VALUES ('b1', 'dining', 200, 1, 1, 'x', '2026-01-01'), "
      "('b2', 'travel', 100, 1, 0, 'x', '2026-02-01'), ('b3', 'shopping', 50, 0, 0, 'x', 'z')");
  std::vector<std::string> active;
  for (const auto& g : listActiveBudgetGoals(service)) active.push_back(g.id);
  // b3 is inactive and left out. b2, which was updated later, is expected ahead of b1.
  EXPECT_EQ(active, (std::vector<std::string>{"b2", "b1"}));
  EXPECT_TRUE(getBudgetGoal(service, "dining")->rollover);

  // No merchant pattern is given, so the column stays NULL and must come out as a JSON null.
  db().execute(
      "INSERT INTO anomaly_preferences (id, type, last_dismissed, dismiss_count) "
      "VALUES ('p1', 'large_transaction', '2026-01-01', 2)");
  const auto prefs = listAnomalyPreferences(service);
  ASSERT_EQ(prefs.size(), 1u);
  EXPECT_EQ(prefs[0].toJson()["merchantPattern"], nullptr);
  EXPECT_EQ(prefs[0].dismissCount, 2);
}

TEST_F(AuxiliaryStoreTest, EveryStoreCallNeedsAnOpenDatabase) {
  // A closed database must raise an error and not look like an empty one, or a caller would take
  // "not open" for "nothing stored".
  service.closeDatabase();
  EXPECT_THROW(getSetting(service, "base_currency"), Error);
  EXPECT_THROW(listAnomalies(service), Error);
}

}  // namespace
}  // namespace kesto
