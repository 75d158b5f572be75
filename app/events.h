#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "common/json.h"

namespace kesto {

// One server-sent event: "state", "toast", "dialog", "drag" or "restart".
struct Event {
  std::string type;
  Json data;
};

class EventBus;

// One listener's queue (one open event stream). Dropped from the bus when destroyed.
class Subscription {
 public:
  ~Subscription();
  // Waits up to `timeout` for the next event; none on timeout or when closed.
  std::optional<Event> next(std::chrono::milliseconds timeout);
  // The next queued event, if any, without waiting.
  std::optional<Event> tryNext();
  bool closed() const;
  // For readers that must not block a thread: `wake` runs (on the publishing thread, so it
  // must only schedule work) when an event arrives in an empty queue or the subscription is
  // closed; the reader then takes events with tryNext() until none is left. Runs at once when
  // events are already waiting.
  void setWake(std::function<void()> wake);

 private:
  friend class EventBus;
  explicit Subscription(std::weak_ptr<EventBus*> bus) : bus_(std::move(bus)) {}
  void push(const Event& e);
  void close();
  std::weak_ptr<EventBus*> bus_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Event> queue_;
  bool closed_ = false;
  std::function<void()> onReady_;
};

// Fans events out to every open stream; safe from any thread. A listener that falls too far
// behind is closed, and its page reconnects and reloads the whole state.
class EventBus {
 public:
  static constexpr size_t kMaxQueued = 4096;
  EventBus();
  ~EventBus();
  std::shared_ptr<Subscription> subscribe();
  void publish(const std::string& type, Json data);
  // Ends every open stream (shutdown).
  void closeAll();

 private:
  friend class Subscription;
  void remove(Subscription* s);
  std::shared_ptr<EventBus*> self_;
  std::mutex mutex_;
  std::set<Subscription*> subs_;
};

}  // namespace kesto
