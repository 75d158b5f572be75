#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/clock.h"
#include "storage/database_service.h"
#include "storage/transaction_store.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace kesto::fixtures {

// A real database file in a fresh folder, opened and set up as at start-up, with a clock
// standing at 2026-03-15T12:00:00.000Z and the log captured.
class StoreTest : public ::testing::Test {
 protected:
  static constexpr int64_t kNowMs = 1773576000000;  // 2026-03-15T12:00:00.000Z

  void SetUp() override { service.initDatabase(); }

  Database& db() { return service.getDatabase(); }
  int64_t count(const std::string& sql) { return db().selectInteger(sql).value_or(-1); }

  static Transaction makeTransaction(std::string id, std::string date, double amount,
                                     std::string category = "groceries") {
    Transaction t;
    t.id = std::move(id);
    t.date = std::move(date);
    t.merchant = "Shop " + t.id;
    t.merchantNormalized = "SHOP " + t.id;
    t.amount = amount;
    t.category = std::move(category);
    t.createdAt = "2026-01-01T00:00:00.000Z";
    t.updatedAt = t.createdAt;
    return t;
  }

  TempDir dir;
  LogCapture logs;  // before the service: outlives every line it writes
  DatabaseService service{dir.path(), nullptr};
  FixedClock clock{kNowMs};
};

}  // namespace kesto::fixtures
