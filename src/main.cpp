// Kesto: starts the core, the loopback bridge and either the window or browser mode.
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_core.h"
#include "app/forwarding_dialogs.h"
#include "app/update_manifest.h"
#include "common/config.h"
#include "common/log.h"
#include "import/pdf_reader_mode.h"
#include "import/pdf_reader_process.h"
#include "src/allow_list.h"
#include "src/bridge_server.h"
#include "src/browser_dialogs.h"
#include "src/exit_deadline.h"
#include "src/instance_handoff.h"
#include "src/linux_files.h"
#include "src/linux_system.h"
#include "src/linux_updater.h"
#include "storage/data_directory.h"

#if defined(KESTO_HAS_WINDOW) && __has_include("src/window/window_app.h")
#define KESTO_WINDOW_READY 1
#include "src/window/window_app.h"
#endif

namespace {

// Browser mode: serve until SIGINT or SIGTERM.
int runBrowserMode(kesto::Config config, kesto::AllowList& allowList, kesto::Files& files,
                   kesto::Opener& opener, kesto::ProcessControl& process,
                   const std::vector<std::string>& openPaths, kesto::Updater* updater) {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Blocked before any thread starts, so every thread inherits the mask and sigwait below
  // receives them.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  kesto::HostServices host;
  host.files = &files;
  host.opener = &opener;
  host.process = &process;
  host.updater = updater;
  host.browserMode = true;

  kesto::ForwardingDialogs lateDialogs;
  host.dialogs = &lateDialogs;

  const int port = config.port;
  const auto dataDir = config.dataDir;
  // Declared before everything it may have to cut short.
  kesto::ExitDeadline exitDeadline(dataDir / kesto::kInstanceRecordName);
  kesto::AppCore core(std::move(config), host);
  kesto::BrowserDialogs dialogs(core.executor(), core.events(), allowList, dataDir);
  lateDialogs.target = &dialogs;

  kesto::BridgeServer bridge(core, allowList, &dialogs);
  bridge.start(port);
  core.start();
  kesto::InstanceRecord instance(dataDir, bridge.port(), bridge.handoffSecret());
  bridge.openStatementFiles(openPaths);
  std::cout << "Kesto is running at " << bridge.startUrl() << std::endl;

  int signal = 0;
  sigwait(&stopSignals, &signal);
  // Waiting requests and dialogs are answered as cancelled; a worker still busy (a long PDF
  // read) is not waited for beyond the grace time.
  exitDeadline.arm(kesto::kExitGrace);
  bridge.stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // PDFs are read by this same program started again as a sandboxed child process.
  if (kesto::isPdfReaderMode(argc, argv)) return kesto::runPdfReaderMode(argc, argv);
  kesto::setPdfReaderExecutable("/proc/self/exe");
  try {
    kesto::Config config = kesto::Config::fromEnvironment();
    kesto::AllowList allowList(config.dataDir);
    kesto::LinuxFiles files(allowList);
    kesto::LinuxOpener opener;
    kesto::LinuxProcess process(std::vector<std::string>(argv, argv + argc));
    // One Kesto per data directory: a second start hands its files (a PDF opened from the file
    // manager), if any, to the running instance, which comes to the front.
    const std::vector<std::string> openPaths = kesto::fileArguments(argc, argv);
    if (kesto::handOffToRunningInstance(config.dataDir, openPaths)) {
      std::printf("Kesto is already running.\n");
      return 0;
    }
    // This is the instance, and nothing of it writes in the data directory yet.
    kesto::removeUnfinishedFiles(config.dataDir);

    // Without an update site there is nothing to check: the core then offers no updates.
    std::unique_ptr<kesto::LinuxUpdater> updater;
    if (!config.updateEndpoint.empty()) {
      updater = std::make_unique<kesto::LinuxUpdater>(kesto::LinuxUpdaterSettings{
          config.updateEndpoint, config.updatePubkey, kesto::kAppVersion, kesto::kUpdatePlatformKey,
          kesto::LinuxUpdater::runningExecutable()});
    }

#ifdef KESTO_WINDOW_READY
    if (!config.noWindow)
      return kesto::runWindowMode(std::move(config), allowList, files, opener, process, openPaths,
                                  updater.get());
#endif
    return runBrowserMode(std::move(config), allowList, files, opener, process, openPaths,
                          updater.get());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Kesto could not start: %s\n", e.what());
    return 1;
  }
}
