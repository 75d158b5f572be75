/*
 * Drives the "updateNotice" area of a real AppCore against a local notice service, with the
 * updater, the opener of addresses and the restart replaced by recording objects. A test sets the
 * notice and the updater's answers, calls start(), runs operations by name through run(), and then
 * reads the published state or what the objects recorded. The tests without the fixture call the
 * notice request, the button and title texts and the percentage calculation directly.
 */
#include "app/update_notice_area.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "app/app_core.h"
#include "common/error.h"
#include "tests/app/update_fixture.h"
#include "tests/support/core_calls.h"
#include "tests/support/fake_redirector.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

// An updater whose answers the test sets; its download reports the events given.
class ScriptedUpdater final : public Updater {
 public:
  // Empty means that check() finds no update.
  std::optional<UpdateRelease> release;
  bool checkFails = false;
  bool installFails = false;
  std::vector<DownloadEvent> events;
  // Atomic, so the test can read the count whichever thread ran the install.
  std::atomic<int> installs{0};

  std::optional<UpdateRelease> check() override {
    if (checkFails) throw Error("Could not fetch a valid release JSON from the remote");
    return release;
  }
  // Reports the events before it fails, so a failed install has still shown its progress. Only a
  // completed install is counted.
  void downloadAndInstall(const UpdateRelease&,
                          const std::function<void(const DownloadEvent&)>& onEvent) override {
    for (const DownloadEvent& e : events) onEvent(e);
    if (installFails) throw Error("The signature does not match the file");
    ++installs;
  }
};

// Keeps the addresses in place of opening them. The mutex is public because tests must hold it
// while they read the list.
class RecordingOpener final : public Opener {
 public:
  void openUrl(const std::string& url) override {
    std::lock_guard lock(mutex);
    opened.push_back(url);
  }
  std::mutex mutex;
  std::vector<std::string> opened;
};

// Counts the requests to restart, so the test process itself keeps running.
class RecordingProcess final : public ProcessControl {
 public:
  void restart() override { ++restarts; }
  std::atomic<int> restarts{0};
};

// Only this event carries the announced total; no value stands for a download of unknown size.
DownloadEvent started(std::optional<uint64_t> length) {
  return DownloadEvent{DownloadEvent::Kind::Started, length, 0};
}
// The length is that of this chunk alone, not the running total.
DownloadEvent chunk(uint64_t length) {
  return DownloadEvent{DownloadEvent::Kind::Progress, std::nullopt, length};
}
DownloadEvent finished() {
  return DownloadEvent{DownloadEvent::Kind::Finished, std::nullopt, 0};
}

class UpdateNoticeTest : public ::testing::Test {
 protected:
  void start(bool withUpdater = true) {
    // The old core is destroyed before a new one is built over the same data folder. Calling
    // start() again therefore acts as a restart of the program that finds what the earlier run
    // stored.
    core.reset();
    Config config;
    config.dataDir = tmp / "data";
    config.updateNoticeUrl = server.url("/notice");
    HostServices host;
    host.opener = &opener;
    host.process = &process;
    host.updater = withUpdater ? &updater : nullptr;
    core = std::make_unique<AppCore>(config, host);
    core->start();
  }
  void serveNotice(const Json& notice) { server.serve("/notice", notice.dump()); }

  Json run(const std::string& op, Json args = Json::object()) {
    fixtures::OpAnswer answer = fixtures::runOp(*core, op, std::move(args));
    // A failed operation comes back as an object with the error under "failed", so a comparison
    // with the expected value fails and prints the reason.
    return answer.ok ? answer.value : Json{{"failed", answer.value}};
  }
  Json area() { return fixtures::areaState(*core, "updateNotice"); }
  Json toasts() { return fixtures::areaState(*core, "toast")["toasts"]; }

  fixtures::TempDir tmp;
  fixtures::LogCapture logs;
  fixtures::FakeUpdateServer server;
  ScriptedUpdater updater;
  RecordingOpener opener;
  RecordingProcess process;
  // Declared last and so destroyed first, while the updater, opener and process it holds pointers
  // to still exist.
  std::unique_ptr<AppCore> core;
};

TEST_F(UpdateNoticeTest, AsksTheServiceWithVersionAndPlatform) {
  serveNotice({{"severity", 1}});
  start();
  // The operation answers with the severity as a number, where 1 stands for nothing to show.
  EXPECT_EQ(run("updateNotice/loadUpdateNotice"), 1);
  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  // Looks at the last request only, so the test does not depend on how many the core sent before
  // it.
  EXPECT_EQ(requests.back(), "/notice?app_version=0.2.6&platform=linux");
}

TEST(UpdateNoticeService, IsFollowedWhereItMoved) {
  fixtures::FakeUpdateServer server;
  server.serve("/notice", Json{{"severity", 2}, {"latestVersion", "0.3.0"}}.dump());
  fixtures::FakeRedirector moved(server.url(""));
  const UpdateNotice notice = fetchUpdateNotice(moved.baseUrl() + "/notice", "0.2.6", "linux");
  EXPECT_EQ(notice.severity, NoticeSeverity::Optional);
  EXPECT_EQ(notice.latestVersion, "0.3.0");
  // Only the server behind the redirector keeps this log, so the entry shows that the query came
  // through the redirect unchanged and that the notice was asked for once.
  EXPECT_EQ(server.requests(),
            std::vector<std::string>{"/notice?app_version=0.2.6&platform=linux"});
}

TEST_F(UpdateNoticeTest, NoNoticeLetsTheStartUpCheckAnnounceTheUpdate) {
  serveNotice({{"severity", 1}});
  updater.release = UpdateRelease{"0.3.0", "notes", "", "url", "sig"};
  start();
  // The start-up check runs on its own: wait for its toast.
  Json list = toasts();
  // Polls up to 1000 times at 10 ms, about ten seconds, and stops at the first toast. A fixed wait
  // would be either slow or unreliable.
  for (int i = 0; i < 1000 && list.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    list = toasts();
  }
  ASSERT_EQ(list.size(), 1u) << list.dump();
  EXPECT_EQ(list[0]["message"], "Version 0.3.0 is available.");
  EXPECT_EQ(list[0]["type"], "info");
  EXPECT_EQ(list[0]["action"]["label"], "Open Settings");
  EXPECT_EQ(list[0]["action"]["page"], "settings");
  EXPECT_FALSE(area()["view"]["showBanner"].get<bool>());
}

TEST_F(UpdateNoticeTest, AFailedNoticeRequestBehavesLikeNoNotice) {
  server.serve("/notice", "oops", 500);
  start();
  // The status 500 is not passed on as a failure: the answer is the same 1 as for a quiet notice,
  // and the cause appears only in the log.
  EXPECT_EQ(run("updateNotice/loadUpdateNotice"), 1);
  EXPECT_TRUE(logs.has("[UpdateNotice] Check failed:"));
  EXPECT_TRUE(area()["notice"].is_null());
}

TEST_F(UpdateNoticeTest, ADismissedNoticeStaysHiddenAcrossRunsUntilANewerVersion) {
  serveNotice({{"severity", 2}, {"latestVersion", "0.3.0"}, {"dismissible", true}});
  start();
  EXPECT_EQ(run("updateNotice/loadUpdateNotice"), 2);
  Json view = area()["view"];
  EXPECT_TRUE(view["showBanner"].get<bool>());
  EXPECT_TRUE(view["showDismiss"].get<bool>());
  EXPECT_EQ(view["title"], "Version 0.3.0 is available.");
  EXPECT_EQ(view["actionLabel"], "Download and install");

  // Hides the banner at once and stores the version it was dismissed for, which the next run reads
  // back from the data folder.
  run("updateNotice/dismissUpdateNotice");
  EXPECT_FALSE(area()["view"]["showBanner"].get<bool>());

  start();  // a new run over the same data
  run("updateNotice/loadUpdateNotice");
  EXPECT_EQ(area()["dismissedVersion"], "0.3.0");
  EXPECT_FALSE(area()["view"]["showBanner"].get<bool>());

  // The stored version is still 0.3.0. It no longer matches the notice's 0.3.1, so the banner
  // returns.
  serveNotice({{"severity", 2}, {"latestVersion", "0.3.1"}, {"dismissible", true}});
  start();
  run("updateNotice/loadUpdateNotice");
  EXPECT_TRUE(area()["view"]["showBanner"].get<bool>());
}

TEST_F(UpdateNoticeTest, ARequiredNoticeCoversTheWindowWithoutDismiss) {
  // The notice claims to be dismissible, but severity 3 overrules that: the view offers no way to
  // close it.
  serveNotice({{"severity", 3}, {"minimumVersion", "0.3.0"}, {"dismissible", true}});
  updater.release = UpdateRelease{"0.3.0", "", "", "url", "sig"};
  start();
  EXPECT_EQ(run("updateNotice/loadUpdateNotice"), 3);
  const Json view = area()["view"];
  EXPECT_TRUE(view["showOverlay"].get<bool>());
  EXPECT_FALSE(view["showBanner"].get<bool>());
  EXPECT_FALSE(view["showDismiss"].get<bool>());
  EXPECT_EQ(view["title"], "This version of Kesto is no longer supported.");
  EXPECT_TRUE(toasts().empty());  // the overlay informs; no toast on top
}

TEST_F(UpdateNoticeTest, ActionInstallsWithProgressAndRestartsWhenInstalled) {
  serveNotice({{"severity", 2}, {"latestVersion", "0.3.0"}});
  updater.release = UpdateRelease{"0.3.0", "", "", "url", "sig"};
  // 50 of 200 bytes and then 150 more, which brings the percentage to 100.
  updater.events = {started(200), chunk(50), chunk(150), finished()};
  start();
  run("updateNotice/loadUpdateNotice");
  run("updateNotice/runUpdateAction");
  EXPECT_EQ(area()["installStage"], "installed");
  EXPECT_EQ(area()["percentComplete"], 100);
  EXPECT_EQ(area()["view"]["actionLabel"], "Restart to finish");
  EXPECT_EQ(updater.installs, 1);

  // The same operation does something else now: once the stage is "installed", it restarts the
  // program and does not install again.
  run("updateNotice/runUpdateAction");
  EXPECT_EQ(process.restarts, 1);
}

TEST_F(UpdateNoticeTest, AFailedInstallShowsTheStatusLine) {
  serveNotice({{"severity", 2}, {"latestVersion", "0.3.0"}});
  updater.release = UpdateRelease{"0.3.0", "", "", "url", "sig"};
  // The check still succeeds and offers a release, so the failure comes from the install step
  // alone.
  updater.installFails = true;
  start();
  run("updateNotice/loadUpdateNotice");
  run("updateNotice/runUpdateAction");
  EXPECT_EQ(area()["installStage"], "failed");
  // The status line has a text of its own and does not show the message of the thrown Error.
  EXPECT_EQ(area()["view"]["statusLine"], "Could not check for updates.");
}

TEST_F(UpdateNoticeTest, ActionFallsBackToTheNoticePageWhenTheUpdaterFindsNothing) {
  serveNotice({{"severity", 2}, {"latestVersion", "0.3.0"}, {"url", "https://example.com/get"}});
  updater.checkFails = true;
  start();
  run("updateNotice/loadUpdateNotice");
  run("updateNotice/runUpdateAction");
  // A check that fails here does not count as a failed install: the stage goes back to idle and
  // the page from the notice is opened.
  EXPECT_EQ(area()["installStage"], "idle");
  std::lock_guard lock(opener.mutex);
  EXPECT_EQ(opener.opened, std::vector<std::string>{"https://example.com/get"});
}

TEST_F(UpdateNoticeTest, UpdatePageOpensOnlyWebAddresses) {
  start();
  run("updateNotice/openUpdatePage", {{"url", "file:///etc/passwd"}});
  run("updateNotice/openUpdatePage", {{"url", "javascript:alert(1)"}});
  run("updateNotice/openUpdatePage", {{"url", nullptr}});
  // The scheme is recognized in any case, and the address is passed on as it was written. The
  // file, script and null addresses before it must not reach the opener.
  run("updateNotice/openUpdatePage", {{"url", "HTTPS://example.com/"}});
  std::lock_guard lock(opener.mutex);
  EXPECT_EQ(opener.opened, std::vector<std::string>{"HTTPS://example.com/"});
  EXPECT_TRUE(logs.has("[UpdateNotice] Could not open update page:"));
}

TEST_F(UpdateNoticeTest, DownloadWithoutAKeptUpdateAnswersFalse) {
  start();
  // The updater offers no release, so there is nothing kept to install. That is a plain false; an
  // operation that failed would give an object with "failed".
  EXPECT_EQ(run("updateNotice/downloadAndInstallUpdate"), false);
  EXPECT_EQ(updater.installs, 0);
}

TEST(UpdatePresentation, LabelsFollowTheStageAndTheNotice) {
  UpdateNotice notice;
  notice.severity = NoticeSeverity::Optional;
  struct Case {
    UpdateStage stage;
    std::optional<std::string> cta;
    bool canInstall;
    const char* label;
    bool disabled;
  };
  // The stage outranks the notice: once installed, the button offers the restart even though the
  // notice brings its own label. That label is used when idle, and without one the text depends on
  // whether the program can install the update itself.
  const Case cases[] = {
      {UpdateStage::Checking, std::nullopt, true, "Checking…", true},
      {UpdateStage::Downloading, std::nullopt, true, "Downloading… 42%", true},
      {UpdateStage::Installed, "Get it", true, "Restart to finish", false},
      {UpdateStage::Idle, "Get it", true, "Get it", false},
      {UpdateStage::Idle, std::nullopt, true, "Download and install", false},
      {UpdateStage::Failed, std::nullopt, false, "Get the update", false},
  };
  for (const Case& c : cases) {
    notice.ctaLabel = c.cta;
    const UpdateNoticeView view =
        presentUpdateNotice(notice, std::nullopt, c.stage, 42, c.canInstall, "0.2.6");
    EXPECT_EQ(view.actionLabel, c.label) << c.label;
    EXPECT_EQ(view.actionDisabled, c.disabled) << c.label;
    // The notice names no latest version, so the title stays general.
    EXPECT_EQ(view.title, "A new version of Kesto is available.");
  }
  // Without self-install the button needs a page to open.
  EXPECT_FALSE(
      presentUpdateNotice(notice, std::nullopt, UpdateStage::Idle, 0, false, "0.2.6").showAction);
  notice.url = "https://example.com";
  EXPECT_TRUE(
      presentUpdateNotice(notice, std::nullopt, UpdateStage::Idle, 0, false, "0.2.6").showAction);
}

TEST(DownloadPercentages, TurnEventsIntoRoundedPercentages) {
  DownloadPercentages p;
  EXPECT_EQ(p.next(started(3)), 0);
  // One of three bytes is 33.3, rounded down to 33; two of three is 66.7, rounded up to 67.
  EXPECT_EQ(p.next(chunk(1)), 33);
  EXPECT_EQ(p.next(chunk(1)), 67);
  EXPECT_EQ(p.next(chunk(5)), 100);  // a server that sends more than announced stays at 100
  EXPECT_EQ(p.next(finished()), 100);

  DownloadPercentages unknown;
  EXPECT_EQ(unknown.next(started(std::nullopt)), 0);
  // Chunks give no value without a total, yet the finish below still reports 100.
  EXPECT_EQ(unknown.next(chunk(10)), std::nullopt);
  EXPECT_EQ(unknown.next(finished()), 100);
}

}  // namespace
}  // namespace kesto
