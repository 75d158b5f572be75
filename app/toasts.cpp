#include "app/toasts.h"

#include "common/ids.h"

namespace kesto {
namespace {
const char* typeText(ToastType t) {
  switch (t) {
    case ToastType::Success:
      return "success";
    case ToastType::Warning:
      return "warning";
    case ToastType::Error:
      return "error";
    case ToastType::Info:
      return "info";
  }
  return "info";
}
}  // namespace

std::optional<ToastType> parseToastType(const std::string& text) {
  for (ToastType t : {ToastType::Success, ToastType::Warning, ToastType::Error, ToastType::Info}) {
    if (text == typeText(t)) return t;
  }
  return std::nullopt;
}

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

Json Toasts::toJson() const {
  Json list = Json::array();
  for (const Toast& t : toasts_) {
    Json item = {{"id", t.id}, {"type", typeText(t.type)}, {"message", t.message}};
    if (t.action)
      item["action"] = {{"label", t.action->label}, {"page", pageIdText(t.action->page)}};
    list.push_back(std::move(item));
  }
  return {{"toasts", std::move(list)}};
}

}  // namespace kesto
