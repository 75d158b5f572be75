/*
 * Keeps the toast list and one pending timer per toast in step: show adds both, remove drops both,
 * and the destructor cancels the timers, whose callbacks capture this.
 */
#include "app/toasts.h"

#include "common/ids.h"

namespace kesto {

Toasts::~Toasts() {
  for (const auto& [id, timer] : timers_) executor_.cancel(timer);
}

std::string Toasts::show(ToastType type, std::string message, std::chrono::milliseconds duration,
                         std::optional<ToastAction> action) {
  Toast toast{randomUuid(), type, std::move(message), std::move(action)};
  const std::string id = toast.id;
  toasts_.push_back(std::move(toast));
  while (toasts_.size() > kMaxToasts) remove(toasts_.front().id);
  timers_[id] = executor_.postDelayed(duration, [this, id] {
    // The timer has fired, so its entry goes first and remove finds nothing to cancel.
    timers_.erase(id);
    remove(id);
  });
  return id;
}

void Toasts::remove(const std::string& id) {
  if (auto it = timers_.find(id); it != timers_.end()) {
    executor_.cancel(it->second);
    timers_.erase(it);
  }
  std::erase_if(toasts_, [&](const Toast& t) { return t.id == id; });
}

}  // namespace kesto
