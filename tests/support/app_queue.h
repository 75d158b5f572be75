#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace kesto::fixtures {

// The test thread plays the app thread: it runs what is posted to it until the work is done.
class AppQueue {
 public:
  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    wake_.notify_one();
  }
  void runUntil(const bool& finished) {
    while (!finished) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace kesto::fixtures
