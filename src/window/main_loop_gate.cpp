#include "src/window/main_loop_gate.h"

#include <glib.h>

namespace kesto::gtkwin {

struct MainLoopGate::QueuedWork {
  MainLoopGate* gate;
  std::function<void()> work;
  std::function<void()> abandoned;
  guint source = 0;
  bool ran = false;
  ~QueuedWork() {
    if (!ran && abandoned) abandoned();
  }
};

gboolean MainLoopGate::runQueued(gpointer data) {
  auto* queued = static_cast<QueuedWork*>(data);
  {
    std::lock_guard lock(queued->gate->mutex_);
    queued->gate->pending_.erase(queued->source);
  }
  queued->ran = true;
  queued->work();
  return G_SOURCE_REMOVE;
}

void MainLoopGate::deleteQueued(gpointer data) {
  delete static_cast<QueuedWork*>(data);
}

MainLoopGate::MainLoopGate() : mainThread_(std::this_thread::get_id()) {}

bool MainLoopGate::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

bool MainLoopGate::post(std::function<void()> work, std::function<void()> abandoned) {
  std::lock_guard lock(mutex_);
  if (ended_) return false;
  // Always through a source of the default context: g_main_context_invoke() would run the work
  // on the calling thread whenever no loop owns the context yet.
  auto* queued = new QueuedWork{this, std::move(work), std::move(abandoned)};
  queued->source = g_idle_add_full(G_PRIORITY_DEFAULT, runQueued, queued, deleteQueued);
  pending_.insert(queued->source);
  return true;
}

void MainLoopGate::finish() {
  std::set<guint> left;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    left.swap(pending_);
  }
  // Work that can no longer reach a window is abandoned: its waiter gets an error at once.
  for (guint source : left) g_source_remove(source);
}

}  // namespace kesto::gtkwin
