/*
 * Hands each published event to every open subscription, each of which has its own bounded queue
 * and lock. The bus keeps its lock while it pushes, so all subscribers see events in one order and
 * none can leave the set halfway through. Readers either block in next() or register a wake
 * callback and drain with tryNext().
 */
#include "app/events.h"

namespace kesto {

Subscription::~Subscription() {
  // The weak pointer expires once the bus resets self_, so a subscription that outlives its bus
  // skips the removal.
  if (auto bus = bus_.lock()) (*bus)->remove(this);
}

std::optional<Event> Subscription::next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, timeout, [this] { return closed_ || !queue_.empty(); });
  if (queue_.empty()) return std::nullopt;
  Event e = std::move(queue_.front());
  queue_.pop_front();
  return e;
}

std::optional<Event> Subscription::tryNext() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  Event e = std::move(queue_.front());
  queue_.pop_front();
  return e;
}

void Subscription::setWake(std::function<void()> wake) {
  bool now;
  {
    std::lock_guard lock(mutex_);
    onReady_ = wake;
    now = closed_ || !queue_.empty();
  }
  // Called outside the lock, because a callback that takes events at once would lock mutex_ again.
  if (now && wake) wake();
}

bool Subscription::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void Subscription::push(const Event& e) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // With 4096 events waiting, the next one closes the subscription and drops the backlog,
    // whereas close() leaves queued events readable.
    if (queue_.size() >= EventBus::kMaxQueued) {
      closed_ = true;
      queue_.clear();
      wake = onReady_;
    } else {
      // Only the first event into an empty queue wakes the reader, so a reader that stops before
      // the queue is empty gets no further call for what is left.
      if (queue_.empty()) wake = onReady_;
      queue_.push_back(e);
    }
  }
  wake_.notify_all();
  if (wake) wake();
}

void Subscription::close() {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    if (!closed_) wake = onReady_;
    closed_ = true;
  }
  wake_.notify_all();
  if (wake) wake();
}

EventBus::EventBus() : self_(std::make_shared<EventBus*>(this)) {}

EventBus::~EventBus() {
  closeAll();
  self_.reset();
}

std::shared_ptr<Subscription> EventBus::subscribe() {
  std::shared_ptr<Subscription> s(new Subscription(self_));
  std::lock_guard lock(mutex_);
  subs_.insert(s.get());
  return s;
}

void EventBus::publish(const std::string& type, Json data) {
  const Event e{type, std::move(data)};
  std::lock_guard lock(mutex_);
  for (Subscription* s : subs_) s->push(e);
}

void EventBus::closeAll() {
  std::lock_guard lock(mutex_);
  for (Subscription* s : subs_) s->close();
}

void EventBus::remove(Subscription* s) {
  std::lock_guard lock(mutex_);
  subs_.erase(s);
}

}  // namespace kesto
