#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <utility>

#include "tests/support/bridge_stack.h"
#include "tests/support/temp_dir.h"

namespace kesto {

// A real core and bridge on a free loopback port, with a plain HTTP client.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Config config;
    config.dataDir = tmp_ / "data";
    HostServices host;
    host.browserMode = window_ == nullptr;
    host.window = window_;
    host.files = files_;
    stack_ = std::make_unique<fixtures::BridgeStack>(config, host, limits_);
    core_ = stack_->core.get();
    allow_ = stack_->allow.get();
    dialogs_ = stack_->dialogs.get();
    bridge_ = stack_->bridge.get();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", bridge_->port());
    bearer_ = stack_->bearer();
    auth_ = {bearer_};
  }
  void TearDown() override { stack_.reset(); }
  httplib::Result op(const std::string& body, httplib::Headers headers = {}) {
    if (headers.empty()) headers = auth_;
    return client_->Post("/api/op", headers, body, "application/json");
  }

  // The hand-over route takes its own secret; every other API route the page's token.
  httplib::Headers authFor(const std::string& path) const {
    if (path == kOpenFilesPath) return {{"Authorization", "Bearer " + bridge_->handoffSecret()}};
    return auth_;
  }

  HostWindow* window_ = nullptr;  // a test may lend the core a window before SetUp
  Files* files_ = nullptr;        // or file access
  BridgeLimits limits_;           // or change the bridge's limits
  fixtures::TempDir tmp_;
  std::unique_ptr<fixtures::BridgeStack> stack_;
  AppCore* core_ = nullptr;
  AllowList* allow_ = nullptr;
  BrowserDialogs* dialogs_ = nullptr;
  BridgeServer* bridge_ = nullptr;
  std::unique_ptr<httplib::Client> client_;
  std::pair<std::string, std::string> bearer_;
  httplib::Headers auth_;
};

}  // namespace kesto
