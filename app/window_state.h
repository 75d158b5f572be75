#pragma once

#include <optional>
#include <vector>

#include "common/executor.h"
#include "app/host.h"
#include "common/json.h"

namespace kesto {

class KeyValueStore;

// { width, height, x, y } in logical pixels, under "windowState" of "window-state.json".
struct WindowState {
  double width = 0;
  double height = 0;
  double x = 0;
  double y = 0;
};

std::optional<WindowState> parseWindowState(const Json& value);

// True when the saved rectangle overlaps some monitor by more than 80 logical pixels in both
// directions, so a window restored there can still be grabbed. No monitors: false.
bool overlapsAMonitor(const WindowState& state, const std::vector<Monitor>& monitors);

// Restores the window's size and position at start and saves them 500 ms after the last
// resize or move. Failures are logged only.
class WindowStatePersistence {
 public:
  static constexpr std::chrono::milliseconds kSaveDelay{500};
  WindowStatePersistence(Executor& executor, HostWindow& window, KeyValueStore& store);
  ~WindowStatePersistence();
  void start();

 private:
  void scheduleSave();
  void save();
  Executor& executor_;
  HostWindow& window_;
  KeyValueStore& store_;
  std::optional<TimerId> timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kesto
