#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "src/window/glib_ptr.h"

namespace kesto {
class AllowList;
class EventBus;
}  // namespace kesto

namespace kesto::gtkwin {
class FileDropHandler;
}

namespace kesto {

// The program's one window: a GtkWindow holding a WebKit web view that shows the bridge's
// page and nothing else. Dark from its first frame, 1200 × 800 at start, never smaller than
// 900 × 560. The view keeps no data on disk (an ephemeral context: the page's state lives in
// the core), has no developer tools, and may only navigate within the bridge's origin.
// Main thread only.
class MainWindow {
 public:
  static constexpr int kDefaultWidth = 1200;
  static constexpr int kDefaultHeight = 800;
  static constexpr int kMinWidth = 900;
  static constexpr int kMinHeight = 560;

  // Creates the window and the view, hidden. Throws kesto::Error when they cannot be made.
  MainWindow();
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Native file drops become "drag" events on `events`; dropped files join `allowList`.
  void acceptFileDrops(EventBus& events, AllowList& allowList);
  // Loads `startUrl` (its fragment carries the page's token); from then on only its origin may
  // load in the view.
  void load(const std::string& startUrl);
  void show();
  // Closes the window as the user would.
  void close();
  // Runs once, when the window is gone (closed by the user or by close()).
  void onClosed(std::function<void()> callback) { onClosed_ = std::move(callback); }

  // Null once the window is gone.
  GtkWindow* window() const { return open_ ? GTK_WINDOW(window_.get()) : nullptr; }
  WebKitWebView* view() const { return open_ ? view_.get() : nullptr; }

 private:
  static void onDestroy(GtkWidget* widget, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static gboolean onContextMenu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                WebKitHitTestResult* hit, gpointer self);
  static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                     gpointer self);

  gtkwin::GObjectPtr<GtkWidget> window_;
  gtkwin::GObjectPtr<WebKitWebView> view_;
  std::unique_ptr<gtkwin::FileDropHandler> drops_;
  std::string startUrl_;
  std::string origin_;
  bool open_ = true;
  int reloadsAfterCrash_ = 0;
  std::function<void()> onClosed_;
};

}  // namespace kesto
