#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_core.h"
#include "app/import_area.h"
#include "app/review_area.h"
#include "src/allow_list.h"
#include "src/linux_files.h"
#include "tests/support/core_calls.h"
#include "tests/support/fake_anthropic.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/manual_executor.h"
#include "tests/support/pdf_builder.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace kesto::fixtures {

// The Messages API on 127.0.0.1 answering each statement with its own extraction: the reply
// is chosen by a marker word found in the request. While held, requests wait for release.
class ScriptedModel {
 public:
  ScriptedModel() {
    http_.routes().Post("/v1/messages",
                        [this](const httplib::Request& req, httplib::Response& res) {
                          std::unique_lock lock(mutex_);
                          ++requests_;
                          bodies_.push_back(req.body);
                          ++waiting_;
                          changed_.notify_all();
                          changed_.wait(lock, [this] { return !held_; });
                          --waiting_;
                          for (const auto& [marker, reply] : replies_) {
                            if (req.body.find(marker) != std::string::npos) {
                              answer(req, res, FakeAnthropic::text(reply));
                              return;
                            }
                          }
                          res.status = 500;
                        });
    http_.start("scripted model");
  }
  ~ScriptedModel() {
    release();
    http_.stop();
  }
  const std::string& baseUrl() const { return http_.baseUrl(); }
  // A streamed request gets the reply as server-sent events, any other as one JSON body.
  static void answer(const httplib::Request& req, httplib::Response& res,
                     const FakeAnthropic::Reply& reply) {
    const Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.value("stream", false)) {
      res.set_content(reply.body, "application/json");
      return;
    }
    std::string events;
    for (const std::string& event : FakeAnthropic::streamEvents(reply, {})) events += event;
    res.set_content(events, "text/event-stream");
  }
  void reply(std::string marker, std::string extraction) {
    std::lock_guard lock(mutex_);
    replies_.emplace_back(std::move(marker), std::move(extraction));
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  int requestCount() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // The request bodies received, in order.
  std::vector<std::string> bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }
  // Waits until a request is being held.
  void awaitHeldRequest() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ > 0; });
  }

 private:
  LoopbackServer http_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, std::string>> replies_;
  bool held_ = false;
  int waiting_ = 0;
  int requests_ = 0;
  std::vector<std::string> bodies_;
};

// A started core with the allow-listed files of the program, a stored API key, the scripted
// model and the review's clean-up timer driven by the test.
class ImportFlowTest : public ::testing::Test {
 protected:
  void SetUp() override { startCore(model.baseUrl()); }
  void TearDown() override { core.reset(); }

  void startCore(const std::string& anthropicBaseUrl) {
    core.reset();
    Config config;
    config.dataDir = tmp / "data";
    config.anthropicBaseUrl = anthropicBaseUrl;
    if (!rateServiceUrl.empty()) config.frankfurterBaseUrl = rateServiceUrl;
    HostServices host;
    host.files = &files;
    host.dialogs = &dialogs;
    core = std::make_unique<AppCore>(config, host);
    core->start();
    ASSERT_TRUE(run("settings/save", Json{{"apiKey", "sk-ant-test-key"}}).ok);
    core->call([this] {
      core->review().setTimers(timers);
      return Json(nullptr);
    });
  }

  std::future<OpAnswer> begin(const std::string& op, Json args = Json::object()) {
    return beginOp(*core, op, std::move(args));
  }
  OpAnswer run(const std::string& op, Json args = Json::object()) {
    return runOp(*core, op, std::move(args));
  }
  Json ok(const std::string& op, Json args = Json::object()) {
    const OpAnswer answer = run(op, std::move(args));
    EXPECT_TRUE(answer.ok) << op << ": " << answer.value.dump();
    return answer.value;
  }
  Json area(const std::string& name) { return areaState(*core, name); }
  Json sql(const std::string& query) {
    return core->call([this, query] { return Json(core->database().getDatabase().select(query)); });
  }
  int64_t countRows(const std::string& query) {
    return core->call([this, query] {
      return Json(core->database().getDatabase().selectInteger(query).value_or(-1));
    });
  }
  // Runs the review's clean-up timer on the app thread.
  void passCleanupDelay() {
    core->call([this] {
      timers.advance(ReviewArea::kCleanupDelay);
      return Json(nullptr);
    });
  }

  // A statement PDF in the inbox of the data directory, as the page uploads it. `marker`
  // names the statement to the scripted model.
  std::string statementPdf(const std::string& fileName, const std::string& marker) {
    PdfPage page;
    page.lines = {"Northwind Bank card statement " + marker,
                  "Transaction Date Description Amount Balance", "03/02 CORNER GROCER 42.17 958.00",
                  "03/03 CITY CAFE 4.50 953.50", "03/04 CARD PAYMENT THANK YOU -300.00 653.50"};
    return writeInbox(fileName, buildPdf({page}));
  }
  std::string writeInbox(const std::string& fileName, const std::string& bytes) {
    std::filesystem::create_directories(tmp / "data" / "inbox");
    const std::filesystem::path path = tmp / "data" / "inbox" / fileName;
    writeFile(path, bytes);
    return path.string();
  }

  // The extraction the model gives for a statement.
  static std::string extraction(const std::string& institution, const std::string& lastFour,
                                const std::string& month) {
    const Json rows = Json::array({{{"date", "2024-" + month + "-02"},
                                    {"merchant", "CORNER GROCER #12"},
                                    {"description", ""},
                                    {"amount", -42.17},
                                    {"category", "Groceries"},
                                    {"confidence", 0.9}},
                                   {{"date", "2024-" + month + "-03"},
                                    {"merchant", "CITY CAFE"},
                                    {"description", ""},
                                    {"amount", -4.5},
                                    {"category", "Dining"},
                                    {"confidence", 0.6}},
                                   {{"date", "2024-" + month + "-04"},
                                    {"merchant", "CARD PAYMENT THANK YOU"},
                                    {"description", ""},
                                    {"amount", 300},
                                    {"category", "Credit Card Payments"},
                                    {"confidence", 0.95}}});
    return Json{{"institution", institution},
                {"accountLastFour", lastFour},
                {"periodStart", "2024-" + month + "-01"},
                {"periodEnd", "2024-" + month + "-28"},
                {"openingBalance", 0},
                {"closingBalance", 253.33},
                {"transactions", rows}}
        .dump();
  }

  Json fileEntry(const std::string& name) {
    const Json entries = area("import")["files"];
    for (const Json& f : entries) {
      if (f["file"]["name"] == name) return f;
    }
    return nullptr;
  }
  std::vector<std::string> toastTexts() { return toastMessages(*core); }

  std::string rateServiceUrl;  // the exchange-rate service, when a test serves one
  TempDir tmp;
  LogCapture logs;  // before the core: outlives every line it writes
  ScriptedModel model;
  AllowList allowList{tmp / "data"};
  LinuxFiles files{allowList};
  ScriptedDialogs dialogs;
  ManualExecutor timers;
  std::unique_ptr<AppCore> core;
};

}  // namespace kesto::fixtures
