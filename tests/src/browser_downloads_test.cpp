#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "src/browser_dialogs.h"
#include "tests/support/manual_executor.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// The in-page save dialog with a clock the test moves: a written file is offered once, for a
// short time, and never a path the page names.
class BrowserDownloadsTest : public ::testing::Test {
 protected:
  BrowserDownloadsTest()
      : allow(tmp.path() / "data"),
        dialogs(timers, bus, allow, tmp.path() / "data", std::chrono::seconds(120)) {
    events = bus.subscribe();
  }

  // Asks for a name as an export does and answers it as the page would.
  std::string saveAs(const std::string& answer) {
    std::optional<std::string> chosen;
    dialogs.save("kesto-transactions.csv", {}, "Export Transactions",
                 [&](std::optional<std::string> path) { chosen = std::move(path); });
    const std::string id = dialogs.pending().at(0)["id"];
    EXPECT_TRUE(dialogs.answer(id, answer));
    timers.runPending();
    return chosen.value_or("");
  }
  void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // The ticket of the last "download" event.
  std::string offeredTicket(std::string* fileName = nullptr) {
    std::string ticket;
    while (auto e = events->tryNext()) {
      if (e->type != "download") continue;
      const std::string url = e->data["url"];
      ticket = url.substr(url.rfind('/') + 1);
      if (fileName) *fileName = e->data["fileName"];
    }
    return ticket;
  }

  fixtures::TempDir tmp;
  fixtures::ManualExecutor timers;
  EventBus bus;
  AllowList allow;
  BrowserDialogs dialogs;
  std::shared_ptr<Subscription> events;
};

TEST_F(BrowserDownloadsTest, AWrittenFileIsOfferedOnceUnderItsChosenName) {
  const std::string path = saveAs("../../reports/march report.csv");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(fs::path(path).filename(), "march report.csv");
  EXPECT_EQ(fs::path(path).parent_path().parent_path(), tmp.path() / "data" / "downloads");
  EXPECT_TRUE(allow.allows(path));
  write(path, "Date,Merchant\r\n");

  dialogs.saved("/etc/passwd");  // not a file a save named: nothing is offered
  EXPECT_EQ(offeredTicket(), "");

  dialogs.saved(path);
  std::string fileName;
  const std::string ticket = offeredTicket(&fileName);
  EXPECT_TRUE(isDownloadTicket(ticket));
  EXPECT_EQ(fileName, "march report.csv");

  const auto download = dialogs.takeDownload(ticket);
  ASSERT_TRUE(download);
  EXPECT_EQ(download->path, fs::path(path));
  EXPECT_FALSE(dialogs.takeDownload(ticket));  // once only
  BrowserDialogs::removeDownload(*download);
  EXPECT_FALSE(fs::exists(fs::path(path).parent_path()));
}

TEST_F(BrowserDownloadsTest, ADownloadNotTakenInTimeIsRemoved) {
  const std::string path = saveAs("kesto-backup.db");
  write(path, "SQLite format 3");
  dialogs.saved(path);
  const std::string ticket = offeredTicket();
  timers.advance(std::chrono::seconds(119));
  EXPECT_TRUE(fs::exists(path));
  timers.advance(std::chrono::seconds(2));
  EXPECT_FALSE(fs::exists(fs::path(path).parent_path()));
  EXPECT_FALSE(dialogs.takeDownload(ticket));
}

TEST_F(BrowserDownloadsTest, LeftoversOfAnEarlierRunAndOfThisOneGo) {
  const std::string path = saveAs("never-written.csv");
  write(path, "x");
  {
    // A new run over the same data directory starts with an empty downloads folder.
    fixtures::ManualExecutor otherTimers;
    EventBus otherBus;
    BrowserDialogs next(otherTimers, otherBus, allow, tmp.path() / "data");
    EXPECT_FALSE(fs::exists(path));
    write(path, "again");
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "data" / "downloads"));
}

TEST(AttachmentDisposition, NamesTheFileForEveryBrowser) {
  EXPECT_EQ(attachmentDisposition("transactions.csv"),
            "attachment; filename=\"transactions.csv\"; filename*=UTF-8''transactions.csv");
  EXPECT_EQ(attachmentDisposition("Relevé \"mars\"; 100%.csv"),
            "attachment; filename=\"Relev__ _mars__ 100_.csv\"; "
            "filename*=UTF-8''Relev%C3%A9%20%22mars%22%3B%20100%25.csv");
  EXPECT_FALSE(isDownloadTicket("../../kesto.db"));
  EXPECT_FALSE(isDownloadTicket(std::string(64, 'G')));
  EXPECT_TRUE(isDownloadTicket(std::string(64, 'a')));
}

}  // namespace
}  // namespace kesto
