// What the page receives of the import queue: no raw text, the summary of a parsed statement,
// and the display texts of the import lists.
#include "app/import_view.h"

#include <gtest/gtest.h>

#include "common/clock.h"

namespace kesto {
namespace {

Statement statement(std::string id, std::string institution, std::string start, std::string end) {
  Statement s;
  s.id = std::move(id);
  s.fileName = "march.pdf";
  s.institution = std::move(institution);
  s.accountLastFour = "1234";
  s.periodStart = std::move(start);
  s.periodEnd = std::move(end);
  s.importedAt = "2026-03-05T23:30:00.000Z";
  s.rawText = "secret raw text";
  return s;
}

TEST(ImportView, LeavesOutTheRawTextAndSummarisesTheStatement) {
  ImportQueue queue;
  queue.addFiles({{"a", "march.pdf", 1536, "/x/march.pdf"}});
  ParsedStatement parsed;
  parsed.institution = "Chase";
  parsed.transactions.resize(3);
  queue.setFileProcessingState({"a", ProcessingState::Done, {}, "secret raw text", "s1", parsed});
  ImportFileEntry receipt;
  receipt.id = "r";
  receipt.importType = ImportType::Receipt;
  queue.addFileEntry(receipt);
  Statement recent = statement("s0", "", "", "");
  queue.setRecentStatements({recent});

  const Json json = contract::toJson(importView(queue, FixedClock(0, 7200)));
  EXPECT_EQ(json.dump().find("secret raw text"), std::string::npos);
  ASSERT_EQ(json["files"].size(), 1u) << "only the PDF entries are listed";
  const Json& file = json["files"][0];
  EXPECT_EQ(file["processingState"], "done");
  EXPECT_EQ(file["stateLabel"], "Done");
  EXPECT_EQ(file["sizeLabel"], "1.5 KB");
  EXPECT_EQ(file["file"],
            (Json{{"id", "a"}, {"name", "march.pdf"}, {"size", 1536}, {"path", "/x/march.pdf"}}));
  EXPECT_EQ(file["parsedSummary"], (Json{{"institution", "Chase"},
                                         {"accountLastFour", ""},
                                         {"periodStart", ""},
                                         {"periodEnd", ""},
                                         {"transactionCount", 3}}));
  EXPECT_EQ(file["importType"], "pdf");
  EXPECT_EQ(file["errorMessage"], nullptr);
  const Json& listed = json["recentStatements"][0];
  EXPECT_EQ(listed["statementId"], "s0");
  EXPECT_EQ(listed["institutionLabel"], "Unknown");
  EXPECT_EQ(listed["transactionCountLabel"], "0 transactions");
  EXPECT_EQ(listed["dateLabel"], "Mar 6, 2026") << "the import day where the user is";
  EXPECT_EQ(listed["hasTransactions"], false);
}

TEST(ImportView, AccountGroupsShowTheirCustomNameTotalsAndPeriods) {
  Statement feb = statement("feb", "Bank A", "2024-02-01", "2024-02-29");
  feb.transactionCount = 2;
  Statement undated = statement("undated", "Bank A", "", "");
  undated.transactionCount = 1;
  Statement other = statement("other", "Bank C", "2024-03-01", "2024-03-31");
  other.accountLastFour = "9999";
  ImportQueue queue;
  queue.setAccountStatementGroups(groupStatementsByAccount({undated, feb, other}));
  queue.setAccountName("Bank C \u2022\u2022\u20229999", "Travel card");

  const Json json = contract::toJson(importView(queue, FixedClock(0)));
  const Json& groups = json["accountStatementGroups"];
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]["displayName"], "Bank A \u2022\u2022\u20221234");
  EXPECT_EQ(groups[0]["customName"], nullptr);
  EXPECT_EQ(groups[0]["transactionTotal"], 3);
  EXPECT_EQ(groups[0]["summaryLabel"], "2 statements \u00b7 3 transactions");
  EXPECT_EQ(groups[0]["periods"][0]["periodLabel"], "Feb 1, 2024 \u2014 Feb 29, 2024");
  EXPECT_EQ(groups[0]["periods"][1]["periodLabel"], "Period not detected");
  EXPECT_EQ(groups[1]["displayName"], "Travel card");
  EXPECT_EQ(groups[1]["customName"], "Travel card");
  EXPECT_EQ(groups[1]["summaryLabel"], "1 statement \u00b7 0 transactions");
  EXPECT_EQ(json["accountNames"], (Json{{"Bank C \u2022\u2022\u20229999", "Travel card"}}));
}

}  // namespace
}  // namespace kesto
