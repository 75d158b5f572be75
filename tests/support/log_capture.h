#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "common/log.h"

namespace kesto::fixtures {

// Collects the log lines written while it lives, from any thread; reading is safe while the
// code under test still writes.
class LogCapture {
 public:
  LogCapture() {
    previous_ = log::setSink([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~LogCapture() { log::setSink(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool has(const std::string& part) const {
    std::lock_guard lock(mutex_);
    for (const std::string& line : lines_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // Forgets what was written so far: the next lines are the ones a step wrote.
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  log::Sink previous_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace kesto::fixtures
