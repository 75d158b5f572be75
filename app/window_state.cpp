/*
 * Restores a saved window rectangle, then saves a new one once moving and resizing have paused.
 * The size is applied whenever the saved value parses, the position only when enough of the window
 * would lie on a monitor.
 */
#include "app/window_state.h"

#include <exception>

#include "common/log.h"
#include "storage/kv_store.h"

namespace kesto {
namespace {
constexpr const char* kKey = "windowState";
constexpr double kGrabMargin = 80;
}  // namespace

std::optional<WindowState> parseWindowState(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  for (const char* field : {"width", "height", "x", "y"}) {
    if (!value.contains(field) || !value[field].is_number()) return std::nullopt;
  }
  WindowState s{value["width"].get<double>(), value["height"].get<double>(),
                value["x"].get<double>(), value["y"].get<double>()};
  // Only the size must be positive; x and y may be negative, as on a monitor left of the main one.
  if (s.width <= 0 || s.height <= 0) return std::nullopt;
  return s;
}

bool overlapsAMonitor(const WindowState& s, const std::vector<Monitor>& monitors) {
  for (const Monitor& m : monitors) {
    const double left = m.position.x, top = m.position.y;
    const double right = left + m.size.width, bottom = top + m.size.height;
    // On a monitor from 0 to 1920, a window 800 wide passes for x above -720 and below 1840.
    const bool horizontally = s.x + s.width - kGrabMargin > left && s.x + kGrabMargin < right;
    const bool vertically = s.y + s.height - kGrabMargin > top && s.y + kGrabMargin < bottom;
    if (horizontally && vertically) return true;
  }
  return false;
}

WindowStatePersistence::WindowStatePersistence(Executor& executor, HostWindow& window,
                                               KeyValueStore& store)
    : executor_(executor), window_(window), store_(store) {}

// The window may still hold the callback after this object is gone; alive_ turns it into a no-op.
// The timer's task has no such guard, so it is cancelled.
WindowStatePersistence::~WindowStatePersistence() {
  *alive_ = false;
  if (timer_) executor_.cancel(*timer_);
}

void WindowStatePersistence::start() {
  try {
    if (auto saved = store_.get(kKey)) {
      if (auto state = parseWindowState(*saved)) {
        window_.setSize({state->width, state->height});
        if (overlapsAMonitor(*state, window_.availableMonitors())) {
          window_.setPosition({state->x, state->y});
        }
      }
    }
    std::weak_ptr<bool> alive = alive_;
    window_.onMovedOrResized([this, alive] {
      if (auto a = alive.lock(); a && *a) scheduleSave();
    });
  } catch (const std::exception& e) {
    log::error("Failed to initialize window state persistence:", e.what());
  }
}

void WindowStatePersistence::scheduleSave() {
  // Each event restarts the wait, so a steady drag leads to one write after it stops.
  if (timer_) executor_.cancel(*timer_);
  timer_ = executor_.postDelayed(kSaveDelay, [this] {
    // This timer has fired; forgetting its id keeps later calls from cancelling a spent one.
    timer_.reset();
    save();
  });
}

void WindowStatePersistence::save() {
  try {
    const LogicalSize size = window_.innerSize();
    const LogicalPosition pos = window_.outerPosition();
    store_.set(kKey,
               Json{{"width", size.width}, {"height", size.height}, {"x", pos.x}, {"y", pos.y}});
  } catch (const std::exception& e) {
    log::error("Failed to save window state:", e.what());
  }
}

}  // namespace kesto
