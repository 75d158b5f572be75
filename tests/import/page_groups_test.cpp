#include "import/page_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kesto {
namespace {

TEST(PageRows, CountRowsNotDatesOrAmounts) {
  struct Case {
    const char* text;
    int rows;
  };
  const Case cases[] = {
      {"01/05 01/06 COFFEE SHOP 4.50 01/07 01/08 GROCER 1,234.56", 2},  // two dates a row
      {"2024-01-05 RENT -700.00 1,300.00 2024-01-06 WAGES 1.000,00 2.300,00", 2},  // balances
      {"05.01.2024 Bakery -3,10", 1},
      {"Interest rate 19.99% on balances. Call 1-800-555-0100.", 0},  // no dates
      {"Statement period 01/01/2024 - 01/31/2024", 0},                // dates without amounts
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(estimateRowsOnPage(c.text), c.rows) << c.text;
}

std::string pageWithRows(int rows) {
  std::string text;
  for (int i = 0; i < rows; ++i) text += "01/" + std::to_string(i % 28 + 10) + " SHOP 12.34 ";
  return text;
}

TEST(PageGroups, KeepPagesWholeAndInOrderWithinTheLimits) {
  std::vector<StatementPage> pages;
  for (int n = 1; n <= 10; ++n) pages.push_back({n * 2, pageWithRows(n == 5 ? 200 : 30)});
  const auto groups = groupPages(pages, {100, 1000000});
  // 30+30+30 | 30 | 200 (alone, over the limit on its own) | 30+30+30 | 30+30
  std::vector<std::vector<int>> numbers;
  for (const auto& g : groups) {
    numbers.emplace_back();
    for (const auto& p : g.pages) numbers.back().push_back(p.number);
    EXPECT_TRUE(g.estimatedRows <= 100 || g.pages.size() == 1);
  }
  EXPECT_EQ(numbers, (std::vector<std::vector<int>>{{2, 4, 6}, {8}, {10}, {12, 14, 16}, {18, 20}}));
  EXPECT_EQ(groups[2].firstPage(), 10);
  EXPECT_EQ(groups[4].lastPage(), 20);
  // The text limit splits as well.
  // Two small pages a group, the large one alone: {2,4} {6,8} {10} {12,14} {16,18} {20}.
  EXPECT_EQ(groupPages(pages, {100000, pages[0].text.size() * 2}).size(), 6u);
  EXPECT_TRUE(groupPages({}, {}).empty());
}

TEST(PageGroups, EvenGroupsFillEveryParallelCallAndKeepThePages) {
  struct Case {
    int pages;
    int rowsPerPage;
    int parallel;
    std::size_t groups;
    int mostRows;  // of one group
  };
  // 600 rows in 20-row pages: five groups of 120 would leave one call for a last round;
  // eight of about 75 (page breaks: 80) end together. 9,000 rows: 100 groups of 90 already
  // fill the calls. One group stays one.
  for (const Case c : {Case{30, 20, 4, 8, 80}, Case{200, 45, 4, 100, 90}, Case{3, 20, 4, 1, 60},
                       Case{30, 20, 1, 5, 120}}) {
    SCOPED_TRACE(c.pages);
    std::vector<StatementPage> pages;
    for (int n = 1; n <= c.pages; ++n) pages.push_back({n, pageWithRows(c.rowsPerPage)});
    const auto groups = groupPagesEvenly(pages, {}, c.parallel);
    EXPECT_EQ(groups.size(), c.groups);
    int most = 0;
    int next = 1;
    for (const auto& g : groups) {
      most = std::max(most, g.estimatedRows);
      for (const auto& p : g.pages) EXPECT_EQ(p.number, next++);
    }
    EXPECT_EQ(most, c.mostRows);
    EXPECT_EQ(next, c.pages + 1);
  }
}

TEST(PageGroups, PagesOfASelectionKeepTheirDocumentNumbers) {
  const auto pages = pagesOf("first\nsecond\n", {1, 3, 4});
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[1].number, 3);
  EXPECT_EQ(pages[1].text, "second");
  EXPECT_EQ(pages[2].text, "");
}

}  // namespace
}  // namespace kesto
