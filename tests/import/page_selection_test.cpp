/*
 * Checks which pages of a statement's text are passed on and which are dropped as boilerplate. A
 * line break separates pages, and they are numbered from 1. Dropping starts only once some page
 * shows a transaction marker; even then the first page stays, as do pages with both kinds of
 * marker or with none.
 */
#include "import/page_selection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"

namespace kesto {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PageSelectionTest : public ::testing::Test {
 protected:
  // Each test gets a new fixture, so it sees only the lines logged since its own start.
  fixtures::LogCapture logs;
};

TEST_F(PageSelectionTest, WithoutTransactionPagesEverythingPassesUnchanged) {
  // Boilerplate markers alone drop nothing. Three line breaks make four pages, the third of them
  // empty.
  const std::string text = "Rewards Summary\nTerms and Conditions apply\n\nAbout your statement";
  const PageSelection result = selectStatementPages(text);
  EXPECT_EQ(result.text, text);
  EXPECT_THAT(result.keptPageNumbers, ElementsAre(1, 2, 3, 4));
  EXPECT_THAT(result.droppedPageNumbers, IsEmpty());
  EXPECT_THAT(logs.lines(), IsEmpty());
}

TEST_F(PageSelectionTest, DropsBoilerplatePagesAfterTheFirst) {
  const std::vector<std::string> pages{
      "Membership Rewards points earned this month",        // 1: first, kept anyway
      "Transaction Date Description Amount",                // 2: transactions
      "rEwArDs SuMmArY 1,200 points",                       // 3: boilerplate, dropped
      "Your Transactions continued; Terms and Conditions",  // 4: both markers, kept
      "Interest charge calculation",                        // 5: no marker, kept
      "",                                                   // 6: empty, kept
      "Billing errors: write to us",                        // 7: dropped
  };
  std::string text;
  for (std::size_t i = 0; i < pages.size(); ++i) text += (i ? "\n" : "") + pages[i];

  const PageSelection result = selectStatementPages(text);
  EXPECT_THAT(result.keptPageNumbers, ElementsAre(1, 2, 4, 5, 6));
  EXPECT_THAT(result.droppedPageNumbers, ElementsAre(3, 7));
  // The line break at the end is the separator in front of page 6, which is empty but kept.
  EXPECT_EQ(result.text, pages[0] + "\n" + pages[1] + "\n" + pages[3] + "\n" + pages[4] + "\n");
  // Both lengths are the same in bytes and in UTF-16 units here, because the pages are plain
  // ASCII.
  EXPECT_THAT(logs.lines(), ElementsAre("[Parser] Dropped boilerplate pages: [3, 7] " +
                                        std::to_string(text.size()) + " \u2192 " +
                                        std::to_string(result.text.size()) + " chars"));
}

TEST_F(PageSelectionTest, EmptyMiddlePageStillCountsAsAPage) {
  const PageSelection result = selectStatementPages("New transactions\n\nlast page");
  EXPECT_THAT(result.keptPageNumbers, ElementsAre(1, 2, 3));
  EXPECT_EQ(result.text, "New transactions\n\nlast page");
}

TEST_F(PageSelectionTest, LengthsInTheLogCountUtf16Units) {
  EXPECT_EQ(utf16Length("a\u00e9\u20ac\U0001F600"), 5u);  // 1 + 1 + 1 + 2
}

}  // namespace
}  // namespace kesto
