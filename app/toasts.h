#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/executor.h"
#include "app/navigation.h"
#include "common/json.h"

namespace kesto {

enum class ToastType { Success, Warning, Error, Info };
std::optional<ToastType> parseToastType(const std::string& text);

struct ToastAction {
  std::string label;
  PageId page;
};

struct Toast {
  std::string id;
  ToastType type;
  std::string message;
  std::optional<ToastAction> action;
};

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
  Json toJson() const;

 private:
  Executor& executor_;
  std::vector<Toast> toasts_;
  std::map<std::string, TimerId> timers_;
};

}  // namespace kesto
