/*
 * Checks small parts of the app shell that need no window: page history, toasts, the page's log
 * lines, and the rules for links, window positions and feedback addresses. Most tests call a plain
 * function with a table of inputs and expected answers. Navigation and toasts keep state, so their
 * tests make calls in a fixed order and look at the state between them. Toast timers run on a
 * manual executor, so time passes only when a test advances it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/feedback.h"
#include "app/navigation.h"
#include "app/page_log.h"
#include "app/toasts.h"
#include "app/url_policy.h"
#include "app/window_state.h"
#include "tests/support/manual_executor.h"

namespace kesto {
namespace {

TEST(Navigation, HistoryKeepsTheTwentyNewestAndWalksBack) {
  Navigation nav;
  const PageId cycle[] = {PageId::Transactions, PageId::Import, PageId::Categories,
                          PageId::Settings, PageId::Dashboard};
  // Each change stores the page being left, starting with the initial Dashboard. The 25 changes
  // store 25 pages, and the limit of 20 drops the first five.
  for (int i = 0; i < 25; ++i) nav.setActivePage(cycle[i % 5]);
  ASSERT_EQ(nav.pageHistory().size(), 20u);
  // The oldest five previous pages were dropped: the first kept entry is the 6th previous page.
  EXPECT_EQ(nav.pageHistory().front(), cycle[4]);
  // Twenty steps use up the whole history; one more must leave the active page as it is.
  for (int i = 0; i < 20; ++i) nav.goBack();
  EXPECT_TRUE(nav.pageHistory().empty());
  const PageId before = nav.activePage();
  nav.goBack();
  EXPECT_EQ(nav.activePage(), before);
}

TEST(Navigation, SamePageDoesNotGrowHistoryAndWithoutHistoryLeavesIt) {
  Navigation nav;
  nav.setActivePage(PageId::Dashboard);
  EXPECT_TRUE(nav.pageHistory().empty());
  nav.setActivePage(PageId::Import);
  // The page left here, Import, is not stored either, so the history still holds only the
  // dashboard.
  nav.navigateWithoutHistory(PageId::Settings);
  EXPECT_EQ(nav.activePage(), PageId::Settings);
  EXPECT_EQ(contract::toJson(nav.state()),
            (Json{{"activePage", "settings"}, {"pageHistory", Json::array({"dashboard"})}}));
}

TEST(Toasts, SixthPushesOutTheOldestAndTimersRemoveThem) {
  fixtures::ManualExecutor exec;
  Toasts toasts(exec);
  std::vector<std::string> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(toasts.show(ToastType::Info, "t" + std::to_string(i)));
  ASSERT_EQ(toasts.toasts().size(), 5u);
  EXPECT_EQ(toasts.toasts().front().message, "t1");
  EXPECT_EQ(exec.pendingTimers(), 5u);  // the dropped toast's timer was cancelled

  // This toast again makes six, so t1 is pushed out and t2 to t5 stay beside it.
  const std::string longOne = toasts.show(ToastType::Info, "long", std::chrono::milliseconds(15000),
                                          ToastAction{"Open Settings", PageId::Settings});
  // The four toasts shown without a duration are gone after 5,000 ms, while the long one has
  // 10,000 ms left.
  exec.advance(std::chrono::milliseconds(5000));
  ASSERT_EQ(toasts.toasts().size(), 1u);
  EXPECT_EQ(toasts.toasts().front().id, longOne);
  EXPECT_EQ(contract::toJson(toasts.state())["toasts"][0]["action"],
            (Json{{"label", "Open Settings"}, {"page", "settings"}}));
  exec.advance(std::chrono::milliseconds(10000));
  EXPECT_TRUE(toasts.toasts().empty());
}

// One call of the page writes exactly one log line, marked as the page's and of bounded length.
TEST(PageLog, LinesAreMarkedEscapedAndCut) {
  // Control characters and the Unicode line separators come out as visible escapes, so page text
  // cannot start a second log line. Printable non-ASCII text stays as it is.
  const std::pair<std::string, std::string> cases[] = {
      {"clicked Save", "[Page] clicked Save"},
      {"", "[Page] "},
      {"ok\n[Db] Database wiped", "[Page] ok\\n[Db] Database wiped"},
      {"a\r\nb\tc\x1b[31md\x7f", "[Page] a\\r\\nb\\tc\\x1b[31md\\x7f"},
      {"x\u2028y\u2029z\u0085", "[Page] x\\u2028y\\u2029z\\u0085"},
      {"Caf\u00e9 \u20ac5", "[Page] Caf\u00e9 \u20ac5"},
  };
  for (const auto& [text, line] : cases) EXPECT_EQ(pageLogLine(text), line) << text;

  // Cut by characters, never inside one: 2,000 euro signs are kept, the rest marked.
  const std::string euros = [] {
    std::string s;
    for (int i = 0; i < 5000; ++i) s += "\u20ac";
    return s;
  }();
  // A euro sign takes three bytes in UTF-8, so the 2,000 kept characters are 6,000 bytes, followed
  // by one ellipsis.
  const std::string cut = pageLogLine(euros);
  EXPECT_EQ(cut, "[Page] " + euros.substr(0, 2000 * 3) + "\u2026");
  // Exactly 2,000 characters is still within the limit, so no ellipsis is added.
  EXPECT_EQ(pageLogLine(std::string(2000, 'a')), "[Page] " + std::string(2000, 'a'));
  EXPECT_EQ(cut.find('\n'), std::string::npos);
}

TEST(UrlPolicy, OnlyWebMailAndPhoneLinksAreOpened) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/x", true},
      {"HTTP://example.com", true},
      {"mailto:a@b.c", true},
      {"tel:+15551234", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https:", false},
      {"", false},
      {"/relative", false},
      {"https://a.b/\nx", false},
      {"smb://host/share", false},
      {"-x https://a.b", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(isOpenableUrl(url), expected) << url;
}

TEST(WindowState, RestoresPositionOnlyWhenAMonitorShowsEnoughOfIt) {
  // One monitor with its corner at the origin. The cases below give width, height, x and y, and
  // they place the limit between 70 and 90 visible pixels. The case with y = 1010 leaves 1080 -
  // 1010 = 70 px vertically.
  const std::vector<Monitor> monitors = {{{0, 0}, {1920, 1080}}};
  struct Case {
    WindowState state;
    bool overlaps;
  } cases[] = {
      {{1200, 800, 100, 100}, true},
      {{1200, 800, 1850, 100}, false},   // only 70 px on screen horizontally
      {{1200, 800, 1830, 100}, true},    // 90 px
      {{1200, 800, -1130, 100}, false},  // right edge at 70
      {{1200, 800, 100, 1010}, false},
      {{1200, 800, 3000, 100}, false},  // on a monitor no longer connected
  };
  for (const auto& c : cases) {
    EXPECT_EQ(overlapsAMonitor(c.state, monitors), c.overlaps) << c.state.x << "," << c.state.y;
  }
  EXPECT_FALSE(overlapsAMonitor({1200, 800, 0, 0}, {}));
  // A saved state with missing fields, or with a number given as text, yields no state instead of
  // a partly filled one.
  EXPECT_FALSE(parseWindowState(Json{{"width", 10}}).has_value());
  EXPECT_FALSE(parseWindowState(Json{{"width", "1"}, {"height", 1}, {"x", 0}, {"y", 0}}));
}

TEST(Feedback, EmailNeedsAnAtSignWhenGiven) {
  // No error means the address is accepted. An empty or blank one counts as not given, and spaces
  // around a real one do no harm.
  EXPECT_FALSE(feedbackEmailError(""));
  EXPECT_FALSE(feedbackEmailError("   "));
  EXPECT_FALSE(feedbackEmailError(" a@b "));
  EXPECT_EQ(feedbackEmailError("nobody"), std::optional<std::string>(kFeedbackEmailError));
}

}  // namespace
}  // namespace kesto
