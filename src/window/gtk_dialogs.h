#pragma once

#include <atomic>
#include <functional>

#include "app/host.h"
#include "src/window/main_loop_gate.h"

namespace kesto {

class AllowList;
class Executor;
class MainWindow;

// Native file choosers and message boxes over the main window. Calls may come from any
// thread (the core calls on its app thread); the dialog runs on the GTK main thread and the
// answer is posted back to the core's executor. Picked and saved paths join the allow list
// before the answer goes out. A dialog that can no longer be shown (the window has closed)
// answers as if cancelled.
class GtkDialogs final : public Dialogs {
 public:
  // `parent` returns the window to attach dialogs to (may return null).
  GtkDialogs(gtkwin::MainLoopGate& gate, AllowList& allowList, std::function<MainWindow*()> parent);

  // Where answers are delivered; set before the main loop runs.
  void setExecutor(Executor* executor) { executor_ = executor; }

  void open(bool multiple, std::vector<FileFilter> filters,
            std::function<void(std::vector<std::string>)> done) override;
  void save(std::string defaultName, std::vector<FileFilter> filters, std::string title,
            std::function<void(std::optional<std::string>)> done) override;
  void confirm(std::string message, std::function<void(bool)> done) override;
  void message(std::string message, std::function<void()> done) override;

 private:
  // Runs `show` on the main thread. The reply that `show` holds answers "cancelled" when the
  // dialog can never show.
  void showOnMainThread(std::function<void()> show);
  void answer(std::function<void()> deliver);

  gtkwin::MainLoopGate& gate_;
  AllowList& allowList_;
  std::function<MainWindow*()> parent_;
  std::atomic<Executor*> executor_{nullptr};
};

// A glob that matches file names with `extension`, in any letter case ("pdf" → "*.[pP][dD][fF]").
std::string extensionPattern(const std::string& extension);

}  // namespace kesto
