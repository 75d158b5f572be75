#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/contract/shell.h"
#include "common/executor.h"

namespace kesto {

// The `toast` area: at most five toasts, each removed when its time has passed. Timers run
// on the app thread and are cancelled when their toast goes away first.
class Toasts {
 public:
  static constexpr size_t kMaxToasts = 5;
  static constexpr std::chrono::milliseconds kDefaultDuration{5000};

  explicit Toasts(Executor& executor) : executor_(executor) {}
  ~Toasts();

  // Adds a toast and schedules its removal; returns its id.
  std::string show(ToastType type, std::string message,
                   std::chrono::milliseconds duration = kDefaultDuration,
                   std::optional<ToastAction> action = std::nullopt);
  void remove(const std::string& id);
  const std::vector<Toast>& toasts() const { return toasts_; }
  ToastState state() const { return {toasts_}; }

 private:
  Executor& executor_;
  std::vector<Toast> toasts_;
  std::map<std::string, TimerId> timers_;
};

}  // namespace kesto
