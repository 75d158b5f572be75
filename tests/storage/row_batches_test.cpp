/*
 * Checks that a query read in batches delivers its rows complete and in order, and that an
 * exception from the query or from the batch callback reaches the caller and leaves the connection
 * usable. The fixture computes each cell from its row number, so a test can work out the expected
 * values from a running counter.
 */
#include "storage/row_batches.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/error.h"
#include "tests/storage/store_fixture.h"

namespace kesto {
namespace {

class RowBatchesTest : public fixtures::StoreTest {
 protected:
  static constexpr int kRows = 10'000;  // a few batches and a partial last one

  void SetUp() override {
    // The base set-up must come first, because the lines after it use its database.
    StoreTest::SetUp();
    db().execute("CREATE TABLE sample (t TEXT, n INTEGER, r REAL, o REAL)");
    // One transaction around the loop spares a separate commit for each of the 10,000 inserts.
    db().transaction([&] {
      for (int i = 0; i < kRows; ++i) {
        // t is null at multiples of 7 and o at multiples of 3. Row 50 has an empty t that is not
        // null, so the two must stay distinct.
        db().execute("INSERT INTO sample VALUES ($1, $2, $3, $4)",
                     {i % 7 == 0 ? SqlValue(nullptr) : SqlValue(std::string(i % 50, 'x')), i,
                      i / 4.0, i % 3 == 0 ? SqlValue(nullptr) : SqlValue(i * 1.5)});
      }
    });
  }

  // The kinds follow the order of the select list t, n, r, o.
  const std::vector<ColumnKind> kinds{ColumnKind::OptionalText, ColumnKind::Integer,
                                      ColumnKind::Real, ColumnKind::OptionalReal};
};

TEST_F(RowBatchesTest, EveryRowArrivesInOrderWithItsNulls) {
  int next = 0;
  readInBatches(db(), "SELECT t, n, r, o FROM sample ORDER BY n", kinds,
                [&](const RowBatch& batch) {
                  for (std::size_t r = 0; r < batch.size(); ++r, ++next) {
                    // A failed ASSERT leaves just this callback, so later batches would still
                    // arrive.
                    ASSERT_EQ(batch.integer(r, 1), next);
                    EXPECT_EQ(batch.isNull(r, 0), next % 7 == 0);
                    if (next % 7 != 0) {
                      EXPECT_EQ(batch.text(r, 0), std::string(next % 50, 'x'));
                    }
                    EXPECT_EQ(batch.real(r, 2), next / 4.0);
                    EXPECT_EQ(batch.optionalReal(r, 3),
                              next % 3 == 0 ? std::nullopt : std::optional<double>(next * 1.5));
                  }
                });
  EXPECT_EQ(next, kRows);
  // The connection is usable again afterwards.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sample"), kRows);
}

TEST_F(RowBatchesTest, AFailureOnEitherSideStopsBothAndReachesTheCaller) {
  int batches = 0;
  EXPECT_THROW(readInBatches(db(), "SELECT t, n, r, o FROM sample", kinds,
                             [&](const RowBatch&) {
                               // The first batch passes and the second throws; a count of 2
                               // afterwards shows that no further batch was delivered.
                               if (++batches == 2) throw std::runtime_error("taker failed");
                             }),
               std::runtime_error);
  EXPECT_EQ(batches, 2);
  EXPECT_THROW(readInBatches(db(), "SELECT nope FROM sample", kinds, [](const RowBatch&) {}),
               Error);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sample"), kRows);
}

}  // namespace
}  // namespace kesto
