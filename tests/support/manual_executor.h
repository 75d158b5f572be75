#pragma once

#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "common/executor.h"

namespace kesto::fixtures {

// An executor driven by the test: tasks run when the test says so, and time moves only when
// the test advances it.
class ManualExecutor final : public Executor {
 public:
  void post(Task task) override { queue_.push_back(std::move(task)); }
  TimerId postDelayed(std::chrono::milliseconds delay, Task task) override {
    const TimerId id = next_++;
    timers_[id] = {now_ + delay, std::move(task)};
    return id;
  }
  void cancel(TimerId id) override { timers_.erase(id); }
  bool isCurrentThread() const override { return true; }

  // Runs queued tasks until none is left.
  void runPending() {
    while (!queue_.empty()) {
      Task t = std::move(queue_.front());
      queue_.erase(queue_.begin());
      t();
    }
  }
  // Moves time forward, running each timer that falls due, in order.
  void advance(std::chrono::milliseconds by) {
    const auto until = now_ + by;
    for (;;) {
      auto due = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.first <= until &&
            (due == timers_.end() || it->second.first < due->second.first)) {
          due = it;
        }
      }
      if (due == timers_.end()) break;
      now_ = due->second.first;
      Task t = std::move(due->second.second);
      timers_.erase(due);
      t();
      runPending();
    }
    now_ = until;
  }
  size_t pendingTimers() const { return timers_.size(); }

 private:
  std::vector<Task> queue_;
  std::map<TimerId, std::pair<std::chrono::milliseconds, Task>> timers_;
  std::chrono::milliseconds now_{0};
  TimerId next_ = 1;
};

}  // namespace kesto::fixtures
