/*
 * Checks the record of what was sent out: a list of outside requests kept for thirty days, and the
 * masked text sent for a statement, which lives as long as that statement. The tests write and
 * read through the store functions, then count table rows directly, because a listing that leaves
 * a row out does not prove the row was deleted.
 */
#include "storage/privacy_store.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "storage/statement_store.h"
#include "storage/transaction_store.h"
#include "tests/storage/store_fixture.h"

namespace kesto {
namespace {

using fixtures::StoreTest;

// The LL makes the product 64-bit: 40 days are 3,456,000,000 ms, more than a 32-bit int holds.
constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;

class PrivacyStoreTest : public StoreTest {
 protected:
  // A sent text can be saved only for a statement that exists, so tests call this first.
  void addStatement(const std::string& id) {
    Statement s;
    s.id = id;
    s.fileName = id + ".pdf";
    s.filePath = "/tmp/" + id + ".pdf";
    s.importedAt = "2026-03-15T12:00:00.000Z";
    s.rawText = "the unmasked text";
    insertStatement(service, s);
  }
};

TEST_F(PrivacyStoreTest, KeepsThirtyDaysOfRequestsNewestFirst) {
  const RecordedRequest old{kNowMs - 40 * kDayMs, "old.example", "Exchange rates", 10, 20};
  // Exactly thirty days old at kNowMs, so it is still listed then and gone one millisecond later.
  const RecordedRequest edge{kNowMs - 30 * kDayMs, "edge.example", "Update check", 1, 2};
  const RecordedRequest recent{kNowMs - kDayMs, "api.example", "Statement extraction", 500, 90};
  recordOutsideRequest(service, old);
  recordOutsideRequest(service, edge);
  // Listing leaves out what is past the period even before a newer record prunes it.
  EXPECT_EQ(listOutsideRequests(service, kNowMs + 1), (std::vector<RecordedRequest>{}));
  EXPECT_EQ(listOutsideRequests(service, kNowMs), (std::vector<RecordedRequest>{edge}));

  recordOutsideRequest(service, recent);
  EXPECT_EQ(listOutsideRequests(service, kNowMs), (std::vector<RecordedRequest>{recent, edge}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM outside_requests"), 2);  // the old one pruned
}

TEST_F(PrivacyStoreTest, SentTextFollowsItsStatement) {
  addStatement("s1");
  EXPECT_EQ(loadSentStatementText(service, "s1"), std::nullopt);
  const SentStatementText first{"s1", "Dear [NAME_REDACTED]", {2, 3}, kNowMs};
  saveSentStatementText(service, first);
  EXPECT_EQ(loadSentStatementText(service, "s1"), first);

  // A second save for the same statement replaces the whole record: the empty list must not leave
  // the earlier {2, 3} behind.
  const SentStatementText again{"s1", "Dear [NAME_REDACTED] again", {}, kNowMs + 5};
  saveSentStatementText(service, again);
  EXPECT_EQ(loadSentStatementText(service, "s1"), again);

  deleteStatement(service, "s1");
  EXPECT_EQ(loadSentStatementText(service, "s1"), std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sent_statement_texts"), 0);

  // Never kept for a statement that is not there.
  EXPECT_THROW(saveSentStatementText(service, {"gone", "text", {}, kNowMs}), Error);
}

TEST_F(PrivacyStoreTest, ClearingAllDataErasesWhatLeftTheMachine) {
  addStatement("s1");
  saveSentStatementText(service, {"s1", "masked", {}, kNowMs});
  recordOutsideRequest(service, {kNowMs, "api.example", "Statement extraction", 1, 1});
  // Both tables hold a row at this point, so the zero counts below come from the deletion.
  deleteAllData(service);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sent_statement_texts"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM outside_requests"), 0);
}

}  // namespace
}  // namespace kesto
