#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace kesto {

// Once the program has been asked to stop, it ends within a bounded time whatever is still
// running (a worker deep in a long PDF read, an app-thread task): when the orderly shutdown
// has not finished within the grace time, the instance record is removed and the process
// exits at once.
class ExitDeadline {
 public:
  explicit ExitDeadline(std::filesystem::path instanceRecord);
  // The orderly shutdown finished: the watch ends.
  ~ExitDeadline();
  ExitDeadline(const ExitDeadline&) = delete;
  ExitDeadline& operator=(const ExitDeadline&) = delete;

  // Starts the countdown (once; later calls change nothing). Safe from any thread.
  void arm(std::chrono::milliseconds grace);

 private:
  void watch();
  std::filesystem::path instanceRecord_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::chrono::milliseconds grace_{0};
  bool armed_ = false;
  bool finished_ = false;
  std::thread thread_;
};

// The grace time the product uses: well inside the two seconds a stop request may take.
inline constexpr std::chrono::milliseconds kExitGrace{1500};

}  // namespace kesto
