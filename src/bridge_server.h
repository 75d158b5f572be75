#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/events.h"
#include "src/allow_list.h"
#include "src/bridge_gate.h"

namespace kesto {

class AppCore;
class BrowserDialogs;
class MainContextThread;

// How much the bridge lets one client take. The defaults are the product's; tests shorten
// the times.
struct BridgeLimits {
  // A request's headers and body must arrive within this time (an upload: without a pause
  // this long), else the connection is cut.
  std::chrono::milliseconds readDeadline{10000};
  // An idle event stream gets a comment this often, which also finds clients that left.
  std::chrono::milliseconds heartbeat{15000};
  // Open event streams per client address; a new one ends the oldest.
  std::size_t streamsPerClient = 8;
  // Bytes an event stream may have waiting for a client that does not read.
  std::size_t streamBacklog = 8 * 1024 * 1024;
  // JSON request bodies nested deeper than this are refused before they are built.
  std::size_t jsonDepth = 64;
  // Writes one event as a server-sent-events frame; empty: eventStreamFrame.
  std::function<std::string(const Event&)> eventFrame;
};

// "event: <type>\ndata: <json>\n\n"
std::string eventStreamFrame(const Event& event);

// The loopback HTTP server between the page and the core. One gate runs before any routing:
// the Host header, the Origin header and the secret the route needs. See bridge_gate.h.
//
// It is event-driven: one bridge thread runs every connection, and a request that waits
// (an operation, an event stream, a dialog's operation) holds no thread, so slow or idle
// clients cannot starve the page.
class BridgeServer {
 public:
  // `dialogs` answers in-page dialogs (browser mode); may be null in window mode.
  BridgeServer(AppCore& core, AllowList& allowList, BrowserDialogs* dialogs,
               BridgeLimits limits = {});
  ~BridgeServer();
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  // Binds 127.0.0.1 on `port` (0 = a free one) and starts serving on its own thread.
  // Throws kesto::Error when the port cannot be bound.
  void start(int port);
  // Cancels waiting in-page dialogs, answers waiting requests as cancelled, ends the event
  // streams and stops; returns within about a second whatever the core is doing.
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
  class Loop;
  AppCore& core_;
  AllowList& allowList_;
  BrowserDialogs* dialogs_;
  BridgeLimits limits_;
  BridgeSecrets secrets_;
  int port_ = 0;
  std::unique_ptr<MainContextThread> thread_;
  std::unique_ptr<Loop> loop_;
};

}  // namespace kesto
