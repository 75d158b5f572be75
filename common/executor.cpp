/*
 * Runs queued tasks on one dedicated thread with timers, or on a pool of workers. Both loops guard
 * their state with a mutex but release it while a task runs, so a task may post more work without
 * deadlock. Stopping differs: AppThread leaves its remaining tasks unrun, while WorkerPool empties
 * its queue first.
 */
#include "common/executor.h"

#include <exception>

#include "common/log.h"

namespace kesto {
namespace {
void runGuarded(const Task& task) {
  try {
    task();
  } catch (const std::exception& e) {
    log::error("Unhandled error in a task:", e.what());
  } catch (...) {
    log::line("Unhandled error in a task");
  }
}
}  // namespace

// The thread starts running at once, which works because thread_ is declared last and all other
// members are already built.
AppThread::AppThread() : thread_([this] { run(); }) {}

AppThread::~AppThread() {
  stop();
}

void AppThread::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // A thread cannot join itself, so a stop from within a task only sets the flag, and the loop
  // ends after that task.
  if (thread_.joinable() && !isCurrentThread()) thread_.join();
}

void AppThread::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

TimerId AppThread::postDelayed(std::chrono::milliseconds delay, Task task) {
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = nextTimer_++;
    timers_.emplace(std::chrono::steady_clock::now() + delay, std::make_pair(id, std::move(task)));
  }
  // The thread may be sleeping until a later timer, so it must wake to work out its new deadline.
  wake_.notify_one();
  return id;
}

void AppThread::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  // Timers are ordered by due time, hence the search by id; one that already ran is simply not
  // found.
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second.first == id) {
      timers_.erase(it);
      return;
    }
  }
}

bool AppThread::isCurrentThread() const {
  return std::this_thread::get_id() == thread_.get_id();
}

void AppThread::setAfterEachTask(Task hook) {
  std::lock_guard lock(mutex_);
  afterEach_ = std::move(hook);
}

void AppThread::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    Task next;
    const auto now = std::chrono::steady_clock::now();
    // A timer that is due goes ahead of queued tasks.
    if (!timers_.empty() && timers_.begin()->first <= now) {
      next = std::move(timers_.begin()->second.second);
      timers_.erase(timers_.begin());
    } else if (!queue_.empty()) {
      next = std::move(queue_.front());
      queue_.pop_front();
    } else if (!timers_.empty()) {
      wake_.wait_until(lock, timers_.begin()->first);
      continue;
    } else {
      wake_.wait(lock);
      continue;
    }
    // Copied under the lock, since setAfterEachTask may replace the hook while the task runs.
    Task after = afterEach_;
    lock.unlock();
    runGuarded(next);
    if (after) runGuarded(after);
    lock.lock();
  }
}

WorkerPool::WorkerPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::run(Task task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // The wait ends with an empty queue only when stopping, so work already queued is finished
    // first.
    if (queue_.empty()) return;
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    runGuarded(task);
    lock.lock();
  }
}

}  // namespace kesto
