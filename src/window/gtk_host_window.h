#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "app/host.h"
#include "src/window/main_loop_gate.h"

namespace kesto {

class Executor;
class MainWindow;

// The main window's geometry for the core, in logical pixels. Getters run on the GTK main
// thread and wait for it (never after the main loop has ended: then they throw kesto::Error);
// setters are queued there and return at once. Resize and move notifications come from the
// window's configure events and are posted to the core's executor. On Wayland the window
// cannot place itself: setPosition then has no effect.
class GtkHostWindow final : public HostWindow {
 public:
  // `window` returns the main window, or null when there is none.
  GtkHostWindow(gtkwin::MainLoopGate& gate, std::function<MainWindow*()> window);
  ~GtkHostWindow() override;

  // Where notifications are delivered; set before the main loop runs.
  void setExecutor(Executor* executor) { executor_ = executor; }
  // Starts forwarding the window's configure events. Main thread.
  void watch(MainWindow& window);

  double scaleFactor() override;
  LogicalSize innerSize() override;
  LogicalPosition outerPosition() override;
  std::vector<Monitor> availableMonitors() override;
  void setSize(LogicalSize size) override;
  void setPosition(LogicalPosition position) override;
  void present() override;
  void onMovedOrResized(std::function<void()> callback) override;

 private:
  void notifyMovedOrResized();

  gtkwin::MainLoopGate& gate_;
  std::function<MainWindow*()> window_;
  std::atomic<Executor*> executor_{nullptr};
  std::mutex mutex_;
  std::shared_ptr<std::function<void()>> callback_;
  void* watched_ = nullptr;  // the GtkWindow whose configure events reach us
};

}  // namespace kesto
