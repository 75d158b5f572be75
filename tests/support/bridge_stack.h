#pragma once

#include <memory>
#include <string>
#include <utility>

#include "app/app_core.h"
#include "app/forwarding_dialogs.h"
#include "src/allow_list.h"
#include "src/bridge_server.h"
#include "src/browser_dialogs.h"

namespace kesto::fixtures {

// A started core and its bridge on a free loopback port, wired as the program wires them: the
// core asks its dialogs through the forwarding slot, which hands them to the in-page dialogs.
// The host's own dialogs are replaced.
class BridgeStack {
 public:
  BridgeStack(const Config& config, HostServices host, BridgeLimits limits = {}) {
    host.dialogs = &forwarding;
    core = std::make_unique<AppCore>(config, host);
    allow = std::make_unique<AllowList>(config.dataDir);
    dialogs =
        std::make_unique<BrowserDialogs>(core->executor(), core->events(), *allow, config.dataDir);
    forwarding.target = dialogs.get();
    bridge = std::make_unique<BridgeServer>(*core, *allow, dialogs.get(), limits);
    bridge->start(0);
    core->start();
  }
  ~BridgeStack() {
    // The bridge refers to the core until it is destroyed: it goes first.
    bridge.reset();
    dialogs.reset();
    core.reset();
  }
  BridgeStack(const BridgeStack&) = delete;
  BridgeStack& operator=(const BridgeStack&) = delete;

  // The header that opens the API to the page.
  std::pair<std::string, std::string> bearer() const {
    return {"Authorization", "Bearer " + bridge->token()};
  }

  ForwardingDialogs forwarding;  // first: outlives the core, which holds it
  std::unique_ptr<AppCore> core;
  std::unique_ptr<AllowList> allow;
  std::unique_ptr<BrowserDialogs> dialogs;
  std::unique_ptr<BridgeServer> bridge;
};

}  // namespace kesto::fixtures
