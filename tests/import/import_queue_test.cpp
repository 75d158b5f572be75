// The import queue's rules and the labels the import shows.
#include "import/import_queue.h"

#include <gtest/gtest.h>

#include "common/clock.h"
#include "import/import_errors.h"
#include "import/review_state.h"
#include "import/statement_labels.h"

namespace kesto {
namespace {

// Builds a statement with a fixed file name and import time. The id joins institution, last four
// and period start, so two statements in one test need to differ in at least one of them.
Statement statement(std::string institution, std::string lastFour, std::string start,
                    std::string end) {
  Statement s;
  s.id = institution + lastFour + start;
  s.fileName = "march.pdf";
  s.institution = std::move(institution);
  s.accountLastFour = std::move(lastFour);
  s.periodStart = std::move(start);
  s.periodEnd = std::move(end);
  s.importedAt = "2026-03-05T23:30:00.000Z";
  return s;
}

TEST(StatementLabels, AccountNamesDatesAndSizes) {
  struct Case {
    std::string institution, lastFour, expected;
  };
  // Parts are trimmed before they are judged, so a blank counts as missing. Either part can stand
  // alone.
  for (const Case& c : std::vector<Case>{{"", "", "Unnamed account"},
                                         {"  ", " ", "Unnamed account"},
                                         {" Chase ", "", "Chase"},
                                         {"", "1234", "\u2022\u2022\u20221234"},
                                         {"Chase", " 1234 ", "Chase \u2022\u2022\u20221234"}}) {
    EXPECT_EQ(formatAccountName(c.institution, c.lastFour), c.expected) << c.institution;
  }
  EXPECT_EQ(formatStatementDate("2026-03-05"), "Mar 5, 2026");
  // A date that does not exist, or text that is no date, comes back unchanged instead of being
  // shown as some other day.
  EXPECT_EQ(formatStatementDate("2026-02-30"), "2026-02-30");
  EXPECT_EQ(formatStatementDate("soon"), "soon");

  // Without an account name the file name is the label, even though a full period is known. With
  // an account but no period end, the period is left out.
  EXPECT_EQ(statementLabel(statement("", " ", "2024-03-01", "2024-03-31")), "march.pdf");
  EXPECT_EQ(statementLabel(statement("Chase", "1234", "2024-03-01", "")),
            "Chase \u2022\u2022\u20221234");
  const Statement found = statement("Chase", "1234", "2024-03-01", "2024-03-31");
  EXPECT_EQ(duplicateStatementMessage(found),
            "This statement was already imported on Mar 5, 2026 as Chase \u2022\u2022\u20221234 "
            "\u00b7 Mar 1, 2024 \u2013 Mar 31, 2024, so it was not read again.");

  EXPECT_EQ(fileSizeLabel(0), "0 B");
  // Units change at 1024: 1023 stays in bytes, and 1536 / 1024 gives 1.5 KB with one decimal.
  EXPECT_EQ(fileSizeLabel(1023), "1023 B");
  EXPECT_EQ(fileSizeLabel(1536), "1.5 KB");
  EXPECT_EQ(fileSizeLabel(5u * 1024 * 1024), "5.0 MB");
  EXPECT_EQ(transactionCountLabel(1), "1 transaction");
  EXPECT_EQ(transactionCountLabel(0), "0 transactions");
  // 23:30 UTC is already the next day two hours east of it.
  EXPECT_EQ(localDateLabel("2026-03-05T23:30:00.000Z", FixedClock(0, 7200)), "Mar 6, 2026");
}

TEST(ImportErrors, ExtractionFailuresMapToTheirMessages) {
  // The argument can be a short code or the text of a failure, as the last case shows. Besides the
  // message, the result says whether to raise a toast: yes for a network failure, no for a missing
  // key.
  EXPECT_EQ(extractionFailureMessage("NETWORK_ERROR").message,
            "Failed to reach Anthropic. Check your internet connection and API key.");
  EXPECT_TRUE(extractionFailureMessage("NETWORK_ERROR").toast);
  EXPECT_EQ(extractionFailureMessage("NO_API_KEY").message,
            "API key not configured. Go to Settings to add your Anthropic API key.");
  EXPECT_FALSE(extractionFailureMessage("NO_API_KEY").toast);
  EXPECT_EQ(extractionFailureMessage("Failed to parse LLM response").message,
            "Failed to parse statement with AI. Please try again.");
}

TEST(ImportQueue, AFileIsAlreadyQueuedOnlyByItsPathFromAnEarlierCall) {
  struct Case {
    const char* what;
    std::vector<ImportFile> drop;
    std::vector<std::string> added;
    std::vector<std::string> alreadyQueued;
  };
  // Only the path identifies a file; name and size do not count. A path repeated within one drop
  // is added once and the repeat is not reported, because the already queued list covers only
  // paths from earlier calls.
  const std::vector<Case> cases{
      {"the queued path again, its entry failed",
       {{"b", "march.pdf", 10, "/x/march.pdf"}},
       {},
       {"march.pdf"}},
      {"same name and size elsewhere", {{"b", "march.pdf", 10, "/y/march.pdf"}}, {"b"}, {}},
      {"two files of one name and size in one drop",
       {{"b", "april.pdf", 7, "/y/april.pdf"}, {"c", "april.pdf", 7, "/z/april.pdf"}},
       {"b", "c"},
       {}},
      {"one path twice in one drop",
       {{"b", "april.pdf", 7, "/y/april.pdf"}, {"c", "april.pdf", 7, "/y/april.pdf"}},
       {"b"},
       {}},
      {"a queued and a new file",
       {{"b", "march.pdf", 10, "/x/march.pdf"}, {"c", "may.pdf", 3, "/y/may.pdf"}},
       {"c"},
       {"march.pdf"}},
  };
  for (const Case& c : cases) {
    ImportQueue queue;
    ASSERT_EQ(queue.addFiles({{"a", "march.pdf", 10, "/x/march.pdf"}}).ids.size(), 1u);
    // The queued entry is put into the error state first, to show that a failed file still holds
    // its path.
    queue.setFileProcessingState({"a", ProcessingState::Error, "broken", {}, {}, {}});
    const AddedFiles result = queue.addFiles(c.drop);
    EXPECT_EQ(result.ids, c.added) << c.what;
    EXPECT_EQ(result.alreadyQueued, c.alreadyQueued) << c.what;
    // The queue grows by the added files alone, from the one entry it started with.
    EXPECT_EQ(queue.files().size(), 1 + c.added.size()) << c.what;
  }
  EXPECT_EQ(alreadyQueuedToast({"march.pdf"}), "march.pdf is already in the queue.");
  EXPECT_EQ(alreadyQueuedToast({"a.pdf", "b.pdf"}), "a.pdf, b.pdf are already in the queue.");
}

TEST(ImportQueue, StateChangesKeepEarlierValuesUnlessGiven) {
  ImportQueue queue;
  queue.addFiles({{"a", "march.pdf", 10, "/x/march.pdf"}});
  queue.setFileProcessingState({"a", ProcessingState::Parsing, {}, "raw text", "stmt-1", {}});
  // The empty raw text and statement id in this call mean "leave as is", so the values from the
  // parsing step survive the error.
  queue.setFileProcessingState({"a", ProcessingState::Error, "Failed", {}, {}, {}});
  const ImportFileEntry& e = *queue.find("a");
  EXPECT_EQ(e.processingState, ProcessingState::Error);
  EXPECT_EQ(e.rawText, "raw text");
  EXPECT_EQ(e.statementId, "stmt-1");

  // A retry puts the entry back to pending and clears its error message.
  queue.resetFilesForRetry({"a"});
  EXPECT_EQ(queue.find("a")->processingState, ProcessingState::Pending);
  EXPECT_FALSE(queue.find("a")->errorMessage);

  // The total is 3 with two ids waiting, as one statement is already under review. Advancing hands
  // out "b" and leaves one waiting, so the position is 3 - 1 = 2.
  queue.setPendingReviewQueue({"b", "c"}, 3);
  EXPECT_EQ(queue.advanceReviewQueue(), "b");
  EXPECT_EQ(reviewQueueLabel(queue.reviewQueueTotal(), queue.pendingReviewFileIds().size()),
            "Statement 2 of 3");
  // A single statement needs no position label.
  EXPECT_EQ(reviewQueueLabel(1, 0), std::nullopt);
  queue.setIsProcessing(true);
  // Clearing must also end the processing flag and the review total, or the next import would
  // start with old values.
  queue.clearFiles();
  EXPECT_TRUE(queue.files().empty());
  EXPECT_FALSE(queue.isProcessing());
  EXPECT_EQ(queue.reviewQueueTotal(), 0);
}

TEST(ImportQueue, StatementsGroupByLastFourUnderTheCommonestInstitution) {
  Statement a1 = statement("Bank A", "1234", "2024-02-01", "2024-02-29");
  // This statement has no period, so its place in the group comes from its import time, set to
  // January below, before the February period of a1.
  Statement a2 = statement("Bank A", "1234", "", "");
  a2.importedAt = "2024-01-15T00:00:00.000Z";  // sorts by import time: first
  Statement b = statement("bank b", "1234", "2024-03-01", "2024-03-31");
  Statement other = statement("Bank C", "9999", "2024-03-01", "2024-03-31");
  Statement noAccount = statement("", "5555", "2024-03-01", "2024-03-31");
  // In the store's order: institution, last four, period start.
  const auto groups = groupStatementsByAccount({a2, a1, other, b, noAccount});
  // Five statements give two groups. The three ending in 1234 share one despite their different
  // institutions, and "Bank A" names it by two to one. The statement without an institution is
  // left out, although it has last four digits.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].accountKey, "Bank A \u2022\u2022\u20221234");
  ASSERT_EQ(groups[0].periods.size(), 3u);
  EXPECT_EQ(groups[0].periods[0].statementId, a2.id);
  EXPECT_EQ(groups[0].periods[1].statementId, a1.id);
  EXPECT_EQ(groups[0].periods[2].statementId, b.id);
  EXPECT_EQ(groups[1].accountKey, "Bank C \u2022\u2022\u20229999");
}

}  // namespace
}  // namespace kesto
