#include "src/instance_handoff.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/src/bridge_fixture.h"

namespace kesto {
namespace {

std::vector<std::string> argumentsOf(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return fileArguments(static_cast<int>(argv.size()), argv.data());
}

TEST(FileArguments, KeepsFilesMadeAbsoluteAndSkipsOptions) {
  const auto cwd = std::filesystem::current_path();
  EXPECT_EQ(argumentsOf({"kesto", "--verbose", "/tmp/a b.pdf", "dir/../s.PDF", "-x", ""}),
            (std::vector<std::string>{"/tmp/a b.pdf", (cwd / "s.PDF").string()}));
  EXPECT_TRUE(argumentsOf({"kesto"}).empty());
}

class InstanceHandoffTest : public BridgeTest {
 protected:
  std::filesystem::path dataDir() const { return tmp_ / "data"; }
  std::filesystem::path record() const { return dataDir() / kInstanceRecordName; }
  void writeRecord(long pid, int port, const std::string& token) {
    std::filesystem::create_directories(dataDir());
    std::ofstream(record()) << Json{{"pid", pid}, {"port", port}, {"token", token}}.dump();
  }
};

TEST_F(InstanceHandoffTest, RunningInstanceTakesTheFilesAndShowsTheImportPage) {
  const std::string statement = (tmp_ / "elsewhere" / "March.pdf").string();
  std::filesystem::create_directories(tmp_ / "elsewhere");
  std::ofstream(statement) << "%PDF-1.4";
  {
    InstanceRecord instance(dataDir(), bridge_->port(), bridge_->token());
    struct stat info {};
    ASSERT_EQ(stat(record().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_FALSE(allow_->allows(statement));
    ASSERT_TRUE(handOffToRunningInstance(dataDir(), {statement}));
    EXPECT_TRUE(allow_->allows(statement));
    // The files are queued once a worker has read their sizes.
    Json state;
    for (int i = 0; i < 500; ++i) {
      state = core_->call([this] { return core_->state().all(); });
      if (!state["import"]["files"].empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(state["navigation"]["activePage"], "import");
    ASSERT_EQ(state["import"]["files"].size(), 1u);
    EXPECT_EQ(state["import"]["files"][0]["file"]["path"], statement);
  }
  EXPECT_FALSE(std::filesystem::exists(record())) << "the record goes with the instance";
}

// A window that only counts the requests to come to the front.
class CountingWindow final : public HostWindow {
 public:
  double scaleFactor() override { return 1; }
  LogicalSize innerSize() override { return {1200, 800}; }
  LogicalPosition outerPosition() override { return {}; }
  std::vector<Monitor> availableMonitors() override { return {{{}, {1920, 1080}}}; }
  void setSize(LogicalSize) override {}
  void setPosition(LogicalPosition) override {}
  void onMovedOrResized(std::function<void()>) override {}
  void present() override { ++presented; }
  std::atomic<int> presented{0};
};

class WindowedHandoffTest : public InstanceHandoffTest {
 protected:
  WindowedHandoffTest() { window_ = &window; }
  CountingWindow window;
};

// A second start without files only brings the running window forward.
TEST_F(WindowedHandoffTest, AStartWithoutFilesBringsTheRunningWindowForward) {
  InstanceRecord instance(dataDir(), bridge_->port(), bridge_->token());
  const Json before = core_->call([this] { return core_->state().all()["navigation"]; });
  ASSERT_TRUE(handOffToRunningInstance(dataDir(), {}));
  EXPECT_EQ(window.presented, 1);
  EXPECT_EQ(core_->call([this] { return core_->state().all()["navigation"]; }), before);
}

TEST_F(InstanceHandoffTest, StartsItselfWhenNoInstanceTakesTheFiles) {
  const std::vector<std::string> files = {"/tmp/statement.pdf"};
  EXPECT_FALSE(handOffToRunningInstance(dataDir(), files)) << "no record";

  std::filesystem::create_directories(dataDir());
  std::ofstream(record()) << "{not json";
  EXPECT_FALSE(handOffToRunningInstance(dataDir(), files)) << "unreadable record";

  writeRecord(getpid(), bridge_->port(), std::string(64, '0'));
  EXPECT_FALSE(handOffToRunningInstance(dataDir(), files)) << "wrong token";
  EXPECT_FALSE(allow_->allows(files[0]));

  // A process id that cannot be running (above the kernel's maximum).
  writeRecord(1L << 30, bridge_->port(), bridge_->token());
  EXPECT_FALSE(handOffToRunningInstance(dataDir(), files)) << "stale record";
}

TEST_F(InstanceHandoffTest, OpenFilesRefusesMalformedBodies) {
  for (const char* body : {"{}", R"({"paths":"x"})", R"({"paths":[1]})", "nope"}) {
    auto res = client_->Post("/api/open-files", auth_, body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << body;
  }
}

}  // namespace
}  // namespace kesto
