#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <glib.h>

#include "common/error.h"

namespace kesto::gtkwin {

// Hands work from other threads to the GTK main thread. Work queued before the main loop
// starts runs once it does; once the loop has ended nothing more is queued, and whatever was
// still queued is abandoned in finish(), so a waiting caller never hangs.
class MainLoopGate {
 public:
  // Call on the thread that will run the GTK main loop.
  MainLoopGate();
  MainLoopGate(const MainLoopGate&) = delete;
  MainLoopGate& operator=(const MainLoopGate&) = delete;

  bool onMainThread() const { return std::this_thread::get_id() == mainThread_; }
  bool ended() const;

  // Queues `work` on the main thread (even when called there). `abandoned`, if given, runs
  // instead when the work can never run. Returns false when the loop has ended already; then
  // neither runs.
  bool post(std::function<void()> work, std::function<void()> abandoned = {});

  // Runs `fn` on the main thread and returns its value; called on the main thread it runs at
  // once. Throws what `fn` throws, or kesto::Error when the main loop has ended.
  template <class T>
  T call(std::function<T()> fn);

  // After the main loop has returned: stops queueing and abandons what was still queued.
  void finish();

 private:
  struct QueuedWork;
  static gboolean runQueued(gpointer data);
  static void deleteQueued(gpointer data);

  std::thread::id mainThread_;
  mutable std::mutex mutex_;
  bool ended_ = false;
  std::set<guint> pending_;  // sources queued and not yet run
};

template <class T>
T MainLoopGate::call(std::function<T()> fn) {
  if (onMainThread()) return fn();
  struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
  };
  auto waiter = std::make_shared<Waiter>();
  auto finishWith = [waiter](std::optional<T> value, std::exception_ptr error) {
    std::lock_guard lock(waiter->mutex);
    waiter->value = std::move(value);
    waiter->error = error;
    waiter->done = true;
    waiter->cv.notify_all();
  };
  const bool queued = post(
      [fn = std::move(fn), finishWith] {
        try {
          finishWith(fn(), nullptr);
        } catch (...) {
          finishWith(std::nullopt, std::current_exception());
        }
      },
      [finishWith] {
        finishWith(std::nullopt, std::make_exception_ptr(Error("The window is closed")));
      });
  if (!queued) throw Error("The window is closed");
  std::unique_lock lock(waiter->mutex);
  waiter->cv.wait(lock, [&] { return waiter->done; });
  if (waiter->error) std::rethrow_exception(waiter->error);
  return std::move(*waiter->value);
}

}  // namespace kesto::gtkwin
