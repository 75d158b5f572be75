#include "src/exit_deadline.h"

#include <unistd.h>

#include <cstdio>

namespace kesto {

ExitDeadline::ExitDeadline(std::filesystem::path instanceRecord)
    : instanceRecord_(std::move(instanceRecord)), thread_([this] { watch(); }) {}

ExitDeadline::~ExitDeadline() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ExitDeadline::arm(std::chrono::milliseconds grace) {
  {
    std::lock_guard lock(mutex_);
    if (armed_) return;
    armed_ = true;
    grace_ = grace;
  }
  wake_.notify_all();
}

void ExitDeadline::watch() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return armed_ || finished_; });
  if (finished_) return;
  if (wake_.wait_for(lock, grace_, [this] { return finished_; })) return;
  // Past this point the process's own objects may be stuck mid-destruction: only the file
  // and plain system calls are touched.
  std::error_code ec;
  std::filesystem::remove(instanceRecord_, ec);
  static const char kNote[] = "Kesto: stopping took too long; exiting now\n";
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, kNote, sizeof kNote - 1);
  ::_exit(0);
}

}  // namespace kesto
