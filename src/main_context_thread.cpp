/*
 * Runs a GLib loop on a dedicated thread and carries work to it as heap-allocated tasks attached
 * as GLib sources. The mailbox has its own reference to the context and a lock, so posting and
 * closing cannot overlap; closing it is what turns later posts away. Stopping is itself a posted
 * task, so it runs after the tasks queued before it.
 */
#include "src/main_context_thread.h"

#include <exception>
#include <future>

#include "common/log.h"

namespace kesto {
namespace {

using Task = MainContextThread::Task;

gboolean runTask(gpointer data) {
  try {
    (*static_cast<Task*>(data))();
  } catch (const std::exception& e) {
    log::error("Bridge task failed:", e.what());
  } catch (...) {
    log::line("Bridge task failed");
  }
  return G_SOURCE_REMOVE;
}

void deleteTask(gpointer data) {
  delete static_cast<Task*>(data);
}

}  // namespace

MainContextThread::Mailbox::Mailbox(GMainContext* context)
    : context_(g_main_context_ref(context)) {}

MainContextThread::Mailbox::~Mailbox() {
  close();
}

bool MainContextThread::Mailbox::post(Task task) {
  std::lock_guard lock(mutex_);
  if (!context_) return false;
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority than I/O sources; raising it keeps a busy connection
  // from starving posted tasks.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  // The source owns this copy of the task: deleteTask frees it when the source is destroyed,
  // whether or not it ever ran.
  g_source_set_callback(source, runTask, new Task(std::move(task)), deleteTask);
  g_source_attach(source, context_);
  g_source_unref(source);
  return true;
}

void MainContextThread::Mailbox::close() {
  std::lock_guard lock(mutex_);
  if (context_) g_main_context_unref(context_);
  context_ = nullptr;
}

MainContextThread::MainContextThread()
    : context_(g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)),
      mailbox_(std::make_shared<Mailbox>(context_)) {}

MainContextThread::~MainContextThread() {
  stop();
  mailbox_->close();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void MainContextThread::start(Task setup) {
  std::promise<void> started;
  auto ready = started.get_future();
  thread_ = std::thread([this, setup = std::move(setup), &started] {
    g_main_context_push_thread_default(context_);
    try {
      setup();
      started.set_value();
    } catch (...) {
      started.set_exception(std::current_exception());
      g_main_context_pop_thread_default(context_);
      return;
    }
    g_main_loop_run(loop_);
    // Nothing new arrives; what the teardown started (closing connections) may finish.
    mailbox_->close();
    // Never blocks: it stops as soon as nothing is ready, and after 100 rounds at the latest, so
    // sources that keep firing cannot hold up the join.
    for (int i = 0; i < 100 && g_main_context_iteration(context_, FALSE); ++i) {
    }
    g_main_context_pop_thread_default(context_);
  });
  try {
    ready.get();
  } catch (...) {
    // Joining here leaves thread_ not joinable, so the destructor's stop() returns at once.
    thread_.join();
    throw;
  }
}

void MainContextThread::stop(Task teardown) {
  if (!thread_.joinable()) return;
  const bool posted = mailbox_->post([this, teardown = std::move(teardown)]() mutable {
    if (teardown) runTask(&teardown);
    g_main_loop_quit(loop_);
  });
  if (!posted) g_main_loop_quit(loop_);
  // A thread cannot join itself. After a call from a task on the loop, a later stop() from another
  // thread still has to join.
  if (!isCurrentThread()) thread_.join();
}

GSource* scheduleOnce(unsigned delayMs, std::function<void()> task) {
  GSource* source = g_timeout_source_new(delayMs);
  g_source_set_callback(source, runTask, new Task(std::move(task)), deleteTask);
  // Attaches to the calling thread's default context, or to GLib's global one if the thread has
  // none.
  g_source_attach(source, g_main_context_get_thread_default());
  return source;
}

void cancelSource(GSource*& source) {
  if (!source) return;
  // Harmless if the source has already fired; the caller's reference must be released either way.
  g_source_destroy(source);
  g_source_unref(source);
  source = nullptr;
}

}  // namespace kesto
