#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "src/allow_list.h"
#include "src/bridge_gate.h"

namespace httplib {
class Server;
}

namespace kesto {

class AppCore;
class BrowserDialogs;

// The loopback HTTP server between the page and the core. One gate runs before any routing:
// the Host header, the Origin header and the secret the route needs. See bridge_gate.h.
class BridgeServer {
 public:
  // `dialogs` answers in-page dialogs (browser mode); may be null in window mode.
  BridgeServer(AppCore& core, AllowList& allowList, BrowserDialogs* dialogs);
  ~BridgeServer();
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  // Binds 127.0.0.1 on `port` (0 = a free one) and starts serving on its own threads.
  // Throws kesto::Error when the port cannot be bound.
  void start(int port);
  void stop();

  int port() const { return port_; }
  // The page's token: a bearer header on every API request.
  const std::string& token() const { return secrets_.pageToken; }
  // The second start's secret for handing files over; only for the instance record.
  const std::string& handoffSecret() const { return secrets_.handoffSecret; }
  // The first address the window or browser loads: http://127.0.0.1:<port>/#token=<t>
  std::string startUrl() const;

  // Statement files handed to the program (command line, a second start): allowed for this
  // run, queued on the Import page, and the Import page shown.
  void openStatementFiles(const std::vector<std::string>& paths);

 private:
  void routes();
  AppCore& core_;
  AllowList& allowList_;
  BrowserDialogs* dialogs_;
  BridgeSecrets secrets_;
  int port_ = 0;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
};

}  // namespace kesto
