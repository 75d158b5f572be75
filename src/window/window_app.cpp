/*
 * Brings window mode up and takes it down in a fixed order. runWindowMode makes the WindowHost
 * first, because the core is built over its dialogs and window, then starts the bridge and the
 * core and passes both to WindowHost::run. That call hands over the executor and event bus, loads
 * the page and stays in the GTK main loop until something quits it. The dialogs and the host
 * window share one gate, which is finished once the loop is over.
 */
#include "src/window/window_app.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "app/app_core.h"
#include "common/config.h"
#include "common/error.h"
#include "common/log.h"
#include "src/bridge_server.h"
#include "src/exit_deadline.h"
#include "src/instance_handoff.h"

namespace kesto {

// The dialogs and the host window get a lambda instead of a pointer because mainWindow_ is still
// null while they are built; they look it up when they need it.
WindowHost::WindowHost(AllowList& allowList)
    : allowList_(allowList),
      dialogs_(gate_, allowList, [this] { return mainWindow_.get(); }),
      hostWindow_(gate_, [this] { return mainWindow_.get(); }) {
  // Names the program to the desktop (window class, application id) before GTK starts.
  g_set_prgname(kAppIdentifier);
  g_set_application_name(kProductName);
  // Unlike gtk_init, this reports a missing display instead of ending the process, so the caller
  // can log it and return 1. It must precede MainWindow, which creates widgets.
  if (!gtk_init_check(nullptr, nullptr)) throw Error("The display cannot be opened");
  mainWindow_ = std::make_unique<MainWindow>();
}

WindowHost::~WindowHost() {
  // Covers a host destroyed without a completed run(), for example when building the core throws.
  if (!gate_.ended()) gate_.finish();
}

int WindowHost::run(AppCore& core, BridgeServer& bridge) {
  return run(core.executor(), core.events(), bridge.startUrl());
}

int WindowHost::run(Executor& executor, EventBus& events, const std::string& startUrl,
                    std::function<void(MainWindow&)> opened) {
  // The first run finishes the gate on its way out, so a host serves one run.
  if (ran_) throw Error("The window has already run");
  ran_ = true;
  dialogs_.setExecutor(&executor);
  hostWindow_.setExecutor(&executor);
  mainWindow_->acceptFileDrops(events, allowList_);
  hostWindow_.watch(*mainWindow_);
  mainWindow_->onClosed([] { gtk_main_quit(); });
  try {
    mainWindow_->load(startUrl);
  } catch (const Error& e) {
    log::error("Running the application failed:", e.what());
    // The main loop does not start on this path, so the gate is finished here.
    gate_.finish();
    return 1;
  }
  mainWindow_->show();
  if (opened) opened(*mainWindow_);
  // `opened` may already have closed the window; its quit would then be spent and gtk_main would
  // wait for another.
  if (mainWindow_->window()) gtk_main();
  gate_.finish();
  return 0;
}

int runWindowMode(Config config, AllowList& allowList, Files& files, Opener& opener,
                  ProcessControl& process, const std::vector<std::string>& openPaths,
                  Updater* updater) {
  std::unique_ptr<WindowHost> windowHost;
  try {
    windowHost = std::make_unique<WindowHost>(allowList);
  } catch (const Error& e) {
    log::error("Running the application failed:", e.what());
    return 1;
  }
  HostServices host;
  host.dialogs = &windowHost->dialogs();
  host.window = &windowHost->window();
  host.files = &files;
  host.opener = &opener;
  host.process = &process;
  host.updater = updater;

  // Copied out first because config is moved into the core below.
  const int port = config.port;
  const auto dataDir = config.dataDir;
  // Ctrl+C or SIGTERM closes the window like its close button, and the program then ends
  // within the grace time even when something is still busy.
  ExitDeadline exitDeadline(dataDir / kInstanceRecordName);
  // GLib calls this from the main loop, not from the signal handler itself, so GTK calls are
  // allowed here. G_SOURCE_CONTINUE keeps the source for a repeated signal.
  auto onStopSignal = +[](gpointer deadline) -> gboolean {
    static_cast<ExitDeadline*>(deadline)->arm(kExitGrace);
    gtk_main_quit();
    return G_SOURCE_CONTINUE;
  };
  const guint sigint = g_unix_signal_add(SIGINT, onStopSignal, &exitDeadline);
  const guint sigterm = g_unix_signal_add(SIGTERM, onStopSignal, &exitDeadline);
  AppCore core(std::move(config), host);
  BridgeServer bridge(core, allowList, nullptr);
  bridge.start(port);
  core.start();
  InstanceRecord instance(dataDir, bridge.port(), bridge.handoffSecret());
  bridge.openStatementFiles(openPaths);
  const int code = windowHost->run(core, bridge);
  // Also armed after an ordinary close, so stopping the bridge and destroying it and the core on
  // return run under the deadline.
  exitDeadline.arm(kExitGrace);
  bridge.stop();
  // Both sources hold the address of exitDeadline, so they go before it leaves scope.
  g_source_remove(sigint);
  g_source_remove(sigterm);
  return code;
}

}  // namespace kesto
