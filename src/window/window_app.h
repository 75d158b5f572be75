#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/config.h"
#include "src/window/gtk_dialogs.h"
#include "src/window/gtk_host_window.h"
#include "src/window/main_loop_gate.h"
#include "src/window/main_window.h"

namespace kesto {

class AllowList;
class AppCore;
class Files;
class Opener;
class ProcessControl;
struct Config;
class BridgeServer;
class EventBus;
class Executor;

// Window mode, whole: GTK on the main thread, the core, the bridge, and one window showing
// the bridge's page until the user closes it. Returns the process exit code; a display or
// window that cannot be opened ends with a fatal message and exit code 1.
int runWindowMode(Config config, AllowList& allowList, Files& files, Opener& opener,
                  ProcessControl& process, const std::vector<std::string>& openPaths = {},
                  Updater* updater = nullptr);

// The window side of window mode: one MainWindow showing the bridge's page, native dialogs
// and window geometry for the core.
//
// The core needs the dialogs and the window before it exists, and the window needs the core's
// executor and event bus to answer, so the parts are made in this order, all on the main
// thread (runWindowMode does exactly this):
//
//   AllowList allowList(config.dataDir);
//   WindowHost windowHost(allowList);     // gtk_init, the window made but hidden; may throw
//   HostServices host;
//   host.dialogs = &windowHost.dialogs();
//   host.window = &windowHost.window();
//   ...files, opener, process...
//   AppCore core(config, host);
//   BridgeServer bridge(core, allowList, nullptr);
//   bridge.start(config.port);
//   core.start();
//   int code = windowHost.run(core, bridge);  // until the user closes the window
//   bridge.stop();
//
// Between core.start() and run() the main thread must not wait on the app thread: calls the
// core makes on the window in that time wait for the main loop that run() starts. The bridge
// and the core go before the WindowHost.
class WindowHost {
 public:
  // Initialises GTK and creates the (hidden) main window. Throws kesto::Error when there is
  // no display to open, or the window cannot be made.
  explicit WindowHost(AllowList& allowList);
  ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  Dialogs& dialogs() { return dialogs_; }
  HostWindow& window() { return hostWindow_; }

  // Shows the window with the bridge's page and runs the GTK main loop until the window is
  // closed. Returns the process exit code.
  int run(AppCore& core, BridgeServer& bridge);
  // The same, over the parts of the core the window uses. `opened`, if given, runs on the main
  // thread once the window is shown (tests drive the window from there).
  int run(Executor& executor, EventBus& events, const std::string& startUrl,
          std::function<void(MainWindow&)> opened = {});

  // The main window; its window() is null once it has closed.
  MainWindow& mainWindow() { return *mainWindow_; }

 private:
  AllowList& allowList_;
  gtkwin::MainLoopGate gate_;
  std::unique_ptr<MainWindow> mainWindow_;
  GtkDialogs dialogs_;
  GtkHostWindow hostWindow_;
  bool ran_ = false;
};

}  // namespace kesto
