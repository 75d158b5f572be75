#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <utility>

#include "app/app_core.h"
#include "app/forwarding_dialogs.h"
#include "src/allow_list.h"
#include "src/bridge_server.h"
#include "src/browser_dialogs.h"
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
    host.dialogs = &forwarding_;
    core_ = std::make_unique<AppCore>(config, host);
    allow_ = std::make_unique<AllowList>(config.dataDir);
    dialogs_ = std::make_unique<BrowserDialogs>(core_->executor(), core_->events(), *allow_,
                                                config.dataDir);
    forwarding_.target = dialogs_.get();
    bridge_ = std::make_unique<BridgeServer>(*core_, *allow_, dialogs_.get(), limits_);
    bridge_->start(0);
    core_->start();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", bridge_->port());
    bearer_ = {"Authorization", "Bearer " + bridge_->token()};
    auth_ = {bearer_};
  }
  void TearDown() override {
    // The bridge refers to the core until it is destroyed: it goes first.
    bridge_.reset();
    dialogs_.reset();
    core_.reset();
  }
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
  BridgeLimits limits_;           // or change the bridge's limits
  ForwardingDialogs forwarding_;
  fixtures::TempDir tmp_;
  std::unique_ptr<AppCore> core_;
  std::unique_ptr<AllowList> allow_;
  std::unique_ptr<BrowserDialogs> dialogs_;
  std::unique_ptr<BridgeServer> bridge_;
  std::unique_ptr<httplib::Client> client_;
  std::pair<std::string, std::string> bearer_;
  httplib::Headers auth_;
};

}  // namespace kesto
