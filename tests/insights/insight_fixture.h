#pragma once

#include <string>

#include "common/ids.h"
#include "insights/periods.h"
#include "storage/transaction_store.h"
#include "tests/storage/store_fixture.h"

namespace kesto::fixtures {

// A real database with helpers that seed the tables nothing in the program writes (goals,
// recurring charges, anomaly preferences) and a clock that can be set to a local noon.
class InsightTest : public StoreTest {
 protected:
  // Noon UTC of the day; the clock's zone is UTC, so that is also the local date.
  void setToday(const std::string& date) {
    clock.set(static_cast<int64_t>(*parseIsoDate(date)) * 86'400'000 + 43'200'000);
  }

  // An expense (negative) or money in (positive) at a merchant; the normalized merchant is
  // the raw one in capitals.
  Transaction add(const std::string& date, double amount, const std::string& category,
                  const std::string& merchant = "", double reimbursed = 0) {
    Transaction t = makeTransaction("t" + std::to_string(++seq_), date, amount, category);
    t.merchant = merchant.empty() ? "Shop " + t.id : merchant;
    t.merchantNormalized = t.merchant;
    for (char& c : t.merchantNormalized) c = static_cast<char>(std::toupper(c));
    insertTransaction(service, t);
    if (reimbursed > 0) {
      db().execute("UPDATE transactions SET reimbursed_amount = $1 WHERE id = $2",
                   {reimbursed, t.id});
    }
    return t;
  }

  void addGoal(const std::string& category, double limit, bool rollover = false, bool active = true,
               const std::string& updatedAt = "2026-01-01T00:00:00.000Z") {
    db().execute(
        "INSERT INTO budget_goals (id, category_id, monthly_limit, is_active, rollover, "
        "created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $6)",
        {randomUuid(), category, limit, active, rollover, updatedAt});
  }

  void addRecurring(const std::string& merchantNormalized, double typicalAmount,
                    const std::string& frequency, const std::string& priceHistory = "[]",
                    const std::string& firstSeen = "2025-01-01", bool active = true,
                    const std::string& category = "subscriptions") {
    db().execute(
        "INSERT INTO recurring_charges (id, merchant_normalized, merchant_display, "
        "typical_amount, frequency, last_charge_date, next_expected_date, first_seen_date, "
        "category_id, confidence, price_history, is_active, created_at, updated_at) "
        "VALUES ($1, $2, $3, $4, $5, '', '', $6, $7, 'high', $8, $9, '', '')",
        {randomUuid(), merchantNormalized, merchantNormalized + " Inc", typicalAmount, frequency,
         firstSeen, category, priceHistory, active});
  }

 private:
  int seq_ = 0;
};

}  // namespace kesto::fixtures
