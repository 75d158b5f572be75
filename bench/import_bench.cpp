// Preparing and committing the review of one large statement (2,000 extracted rows) against
// a database of 100,000 stored transactions. Prints medians; fails on nothing.
// Run: ./build/bench/import_bench [stored rows] [review rows]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "categorization/category_rules.h"
#include "categorization/merchant_normalizer.h"
#include "common/clock.h"
#include "common/ids.h"
#include "import/review_state.h"
#include "import/statement_commit.h"
#include "storage/category_store.h"
#include "storage/database_service.h"
#include "storage/statement_store.h"

namespace kesto {
namespace {

// Rows like a busy card's: a few hundred merchants, some category names the store lacks,
// and every tenth row equal to a stored transaction.
ParsedStatement largeStatement(DatabaseService& service, std::size_t rows) {
  // One stored row for every ten review rows, lowest ids first: 2,000 review rows take 200.
  std::vector<Json> stored = service.getDatabase().select(
      "SELECT date, merchant, amount FROM transactions ORDER BY id LIMIT $1",
      {static_cast<int64_t>(rows / 10)});
  const char* categories[] = {
      "Groceries", "Dining",         "Shopping",      "Pet Care",
      "Garden",    "Transportation", "Uncategorized", "Credit Card Payments"};
  ParsedStatement s;
  s.institution = "Northwind Bank";
  s.accountLastFour = "1234";
  s.periodStart = "2025-01-01";
  s.periodEnd = "2025-12-31";
  for (std::size_t i = 0; i < rows; ++i) {
    ParsedTransaction t;
    // Rows 0, 10 and 20 copy stored rows 0, 1 and 2, with date, merchant and amount unchanged so
    // that they count as equal. If the store holds fewer rows than asked for, the remaining tenth
    // rows are made up like the others.
    if (i % 10 == 0 && i / 10 < stored.size()) {
      const Json& row = stored[i / 10];
      t.date = row["date"];
      t.merchant = row["merchant"];
      t.amount = row["amount"];
    } else {
      // Month and day cycle separately and are padded to two digits: row 9 gives 2025-10-10 and
      // row 30 would give 2025-07-03. Days stop at 28, so the date exists in every month.
      t.date = "2025-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-" +
               std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1);
      t.merchant = "SQ *MERCHANT " + std::to_string(i % 300) + " SPRINGFIELD IL";
      // Runs from -0.99 to -499.99 and repeats every 500 rows.
      t.amount = -static_cast<double>(i % 500) - 0.99;
    }
    t.category = categories[i % 8];
    // Runs from 0.50 to 0.99 in steps of a hundredth.
    t.confidence = 0.5 + static_cast<double>(i % 50) / 100;
    s.transactions.push_back(std::move(t));
  }
  return s;
}

void run(std::size_t storedRows, std::size_t reviewRows) {
  const auto dir = std::filesystem::temp_directory_path() / ("kesto-bench-" + randomHex(6));
  {
    DatabaseService service(dir, normalizeMerchant);
    service.initDatabase();
    bench::generateTransactions(service, storedRows);
    SystemClock clock;
    // The reviews below are prepared from a pointer to this statement, so it has to outlive those
    // calls.
    const ParsedStatement parsed = largeStatement(service, reviewRows);

    // Filled by the timed preparation and used up by the timed commit, which is why the two
    // measurements have to run in this order.
    std::vector<std::string> statementIds;
    std::vector<ReviewState> reviews;
    const double prepare = bench::medianMs(5, [&] {
      // Each run inserts a statement row of its own, so it needs a fresh id.
      const std::string id = randomUuid();
      insertNewStatementRow(service, id, "big.pdf", "/in/big.pdf", "text", "", clock);
      auto prepared = prepareReview(service, {{"file", id, &parsed}});
      ReviewState review;
      review.setReviewData(prepared->statements, prepared->rows, prepared->categories, "now",
                           prepared->parsedTransactionCount);
      review.setAccountSelection(prepared->accountSelection);
      review.toggleAllSelected();
      reviews.push_back(std::move(review));
      statementIds.push_back(id);
    });
    // Each of the five prepared reviews is committed once. The commit must not run more often than
    // the preparation did, or `next` would pass the end of `reviews`. All five were prepared
    // before the first commit, so none of them was built from rows another one saved.
    std::size_t next = 0;
    // Looked up once, outside the timed call, so the commit figure leaves it out.
    const auto transferIds = transferCategoryIds(listCategories(service));
    const double commit = bench::medianMs(
        5, [&] { commitReview(service, reviews[next++], true, transferIds, clock.nowIso()); });
    std::printf("%zu stored transactions, %zu review rows\n", storedRows, reviewRows);
    std::printf("  prepare review (initializeReview)  %8.1f ms\n", prepare);
    std::printf("  commit review (saveImport)         %8.1f ms\n", commit);
    // The peak covers the whole process up to here, including the generation of the stored rows,
    // not just the review.
    std::printf("  peak resident memory               %8ld KB\n", bench::peakResidentKb());
    // Tab-separated lines for scripts/bench: figure, value, unit, reference.
    std::printf(
        "FIGURE\timport %zu rows against %zu: prepare review\t%.1f\tms\t< 500 ms, 2,000 rows "
        "against "
        "100,000\n",
        reviewRows, storedRows, prepare);
    std::printf(
        "FIGURE\timport %zu rows against %zu: commit review\t%.1f\tms\t< 200 ms, 2,000 rows "
        "against "
        "100,000\n",
        reviewRows, storedRows, commit);
    std::printf("FIGURE\timport %zu rows against %zu: peak resident memory\t%ld\tMB\t-\n",
                reviewRows, storedRows, bench::peakResidentKb() / 1024);
  }
  // Runs after the inner block has destroyed the service, so the database is no longer in use when
  // its folder goes.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kesto

// The first argument is the number of stored rows and the second the number of review rows, so the
// second can be given only together with the first.
int main(int argc, char** argv) {
  const std::size_t stored = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  const std::size_t review = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2000;
  kesto::run(stored, review);
  return 0;
}
