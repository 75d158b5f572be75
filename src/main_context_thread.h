#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kesto {

// A thread that runs its own GLib main context, so event-driven I/O (the loopback server)
// never shares a loop with the window. Tasks reach it from any thread through a Mailbox.
class MainContextThread {
 public:
  using Task = std::function<void()>;

  // Where other threads leave tasks for the loop. Holders may outlive the thread: once the
  // loop has ended, whatever is posted is dropped unrun.
  class Mailbox {
   public:
    explicit Mailbox(GMainContext* context);
    ~Mailbox();
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;
    // Queues `task` on the loop; false when the loop has already ended.
    bool post(Task task);
    void close();

   private:
    std::mutex mutex_;
    GMainContext* context_;
  };

  MainContextThread();
  ~MainContextThread();  // stop()
  MainContextThread(const MainContextThread&) = delete;
  MainContextThread& operator=(const MainContextThread&) = delete;

  // Starts the thread: `setup` runs first on it, with the context as its thread default (so
  // sources it creates attach there), then the loop runs until stop(). A setup that throws
  // ends the thread, and start() throws the same error.
  void start(Task setup);
  // Runs `teardown` on the loop's thread, ends the loop and joins the thread.
  void stop(Task teardown = nullptr);
  const std::shared_ptr<Mailbox>& mailbox() const { return mailbox_; }
  GMainContext* context() const { return context_; }
  bool isCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  GMainContext* context_;
  GMainLoop* loop_;
  std::shared_ptr<Mailbox> mailbox_;
  std::thread thread_;
};

// Runs `task` once after `delay` on the thread-default context; returns the source, which
// the caller owns (destroy it to cancel). Exceptions are logged, never thrown into GLib.
GSource* scheduleOnce(unsigned delayMs, std::function<void()> task);
// Destroys and releases a source made by scheduleOnce (null is fine).
void cancelSource(GSource*& source);

}  // namespace kesto
