#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kesto {

using Task = std::function<void()>;
using TimerId = uint64_t;

// Runs tasks one at a time on the thread that owns the central state and the database.
class Executor {
 public:
  virtual ~Executor() = default;
  // Queues a task; safe from any thread.
  virtual void post(Task task) = 0;
  // Runs the task after `delay` unless cancelled first; safe from any thread.
  virtual TimerId postDelayed(std::chrono::milliseconds delay, Task task) = 0;
  virtual void cancel(TimerId id) = 0;
  // True when called from the executor's own thread.
  virtual bool isCurrentThread() const = 0;
};

// The app thread: one thread, a task queue and timers. Tasks that throw are logged, never
// allowed to end the thread.
class AppThread final : public Executor {
 public:
  AppThread();
  ~AppThread() override;  // stop()
  // Runs no further tasks and joins the thread. Afterwards post() drops tasks and timers can
  // still be cancelled, so owners of timers may go away after the thread has stopped.
  void stop();
  AppThread(const AppThread&) = delete;
  AppThread& operator=(const AppThread&) = delete;

  void post(Task task) override;
  TimerId postDelayed(std::chrono::milliseconds delay, Task task) override;
  void cancel(TimerId id) override;
  bool isCurrentThread() const override;
  // Called after every task on the app thread (the state publisher hooks in here).
  void setAfterEachTask(Task hook);

 private:
  void run();
  using TimePoint = std::chrono::steady_clock::time_point;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  std::multimap<TimePoint, std::pair<TimerId, Task>> timers_;
  TimerId nextTimer_ = 1;
  bool stopping_ = false;
  Task afterEach_;
  std::thread thread_;
};

// A small pool for blocking work (network, PDF parsing, large files). A worker never touches
// the central state; it hands its result back to the app thread.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads = 4);
  ~WorkerPool();  // finishes queued work, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  void run(Task task);

 private:
  void loop();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kesto
