/*
 * Lets other threads read and change the main window's geometry while the GTK calls stay on the
 * main thread. Getters wait in the gate's call(), which passes errors back to the caller; setters
 * check their arguments first, then queue the change and return. In the other direction, configure
 * events go from watch() to notifyMovedOrResized(), which posts the stored callback to the
 * executor. Queued closures hold a plain `this`, so the object must stay alive until the gate has
 * run or abandoned them.
 */
#include "src/window/gtk_host_window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "common/executor.h"
#include "common/error.h"
#include "src/window/main_window.h"

namespace kesto {
namespace {

GtkWindow* requireWindow(const std::function<MainWindow*()>& window) {
  MainWindow* main = window ? window() : nullptr;
  GtkWindow* gtk = main ? main->window() : nullptr;
  if (!gtk) throw Error("The window is closed");
  return gtk;
}

// X11 coordinates are 16-bit; anything beyond is clamped rather than overflowed.
int toPixels(double logical) {
  // Halves round away from zero, so 1280.5 gives 1281, while 70000 is cut to 32767. NaN has no
  // defined result here, so the callers reject it first.
  return static_cast<int>(std::lround(std::clamp(logical, -32768.0, 32767.0)));
}

}  // namespace

GtkHostWindow::GtkHostWindow(gtkwin::MainLoopGate& gate, std::function<MainWindow*()> window)
    : gate_(gate), window_(std::move(window)) {}

GtkHostWindow::~GtkHostWindow() {
  // watched_ is null once the window has been destroyed, so a dead GtkWindow is not touched here.
  if (watched_) g_signal_handlers_disconnect_by_data(watched_, this);
}

void GtkHostWindow::watch(MainWindow& window) {
  GtkWindow* gtk = window.window();
  if (!gtk) return;
  watched_ = gtk;
  g_signal_connect(gtk, "configure-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<GtkHostWindow*>(self)->notifyMovedOrResized();
                     return FALSE;  // let the window handle its own configure event
                   }),
                   this);
  g_signal_connect(gtk, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<GtkHostWindow*>(self)->watched_ = nullptr;
                   }),
                   this);
}

void GtkHostWindow::notifyMovedOrResized() {
  // The shared pointer is copied under the lock and called later without it. A posted call keeps
  // its function alive even if onMovedOrResized() installs another meanwhile, so the old one may
  // still run after the change.
  std::shared_ptr<std::function<void()>> callback;
  {
    std::lock_guard lock(mutex_);
    callback = callback_;
  }
  Executor* executor = executor_.load();
  if (callback && executor) executor->post([callback] { (*callback)(); });
}

void GtkHostWindow::onMovedOrResized(std::function<void()> callback) {
  std::lock_guard lock(mutex_);
  callback_ = std::make_shared<std::function<void()>>(std::move(callback));
}

double GtkHostWindow::scaleFactor() {
  return gate_.call<double>([this] {
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(requireWindow(window_))));
  });
}

LogicalSize GtkHostWindow::innerSize() {
  return gate_.call<LogicalSize>([this] {
    int width = 0, height = 0;
    gtk_window_get_size(requireWindow(window_), &width, &height);
    return LogicalSize{static_cast<double>(width), static_cast<double>(height)};
  });
}

LogicalPosition GtkHostWindow::outerPosition() {
  return gate_.call<LogicalPosition>([this] {
    int x = 0, y = 0;
    gtk_window_get_position(requireWindow(window_), &x, &y);
    return LogicalPosition{static_cast<double>(x), static_cast<double>(y)};
  });
}

std::vector<Monitor> GtkHostWindow::availableMonitors() {
  return gate_.call<std::vector<Monitor>>([] {
    std::vector<Monitor> monitors;
    // Needs no main window; without a default display the list is empty.
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return monitors;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      if (!monitor) continue;
      GdkRectangle r{};
      gdk_monitor_get_geometry(monitor, &r);
      monitors.push_back({{static_cast<double>(r.x), static_cast<double>(r.y)},
                          {static_cast<double>(r.width), static_cast<double>(r.height)}});
    }
    return monitors;
  });
}

void GtkHostWindow::setSize(LogicalSize size) {
  // Written as !(x > 0) so that NaN is rejected too. The check stands outside the closure because
  // the caller may have returned by the time that runs and could not catch the error.
  if (!(size.width > 0) || !(size.height > 0) || !std::isfinite(size.width) ||
      !std::isfinite(size.height)) {
    throw Error("A window size must be a positive finite number");
  }
  // The minimum size still applies: GTK clamps the request to the window's size hints.
  const bool queued = gate_.post([this, size] {
    // The window may close between queueing and running; the request is then dropped without an
    // error.
    MainWindow* main = window_();
    if (GtkWindow* gtk = main ? main->window() : nullptr) {
      gtk_window_resize(gtk, toPixels(size.width), toPixels(size.height));
    }
  });
  if (!queued) throw Error("The window is closed");
}

void GtkHostWindow::setPosition(LogicalPosition position) {
  // Unlike sizes, zero and negative coordinates are accepted.
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) {
    throw Error("A window position must be a finite number");
  }
  const bool queued = gate_.post([this, position] {
    MainWindow* main = window_();
    if (GtkWindow* gtk = main ? main->window() : nullptr) {
      gtk_window_move(gtk, toPixels(position.x), toPixels(position.y));
    }
  });
  if (!queued) throw Error("The window is closed");
}

void GtkHostWindow::present() {
  const bool queued = gate_.post([this] {
    MainWindow* main = window_();
    if (GtkWindow* gtk = main ? main->window() : nullptr) gtk_window_present(gtk);
  });
  // False means the loop has ended; true says only that the work was queued, not that a window was
  // raised.
  if (!queued) throw Error("The window is closed");
}

}  // namespace kesto
