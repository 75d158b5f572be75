#pragma once

#include <string>
#include <vector>

#include "common/log.h"

namespace kesto::fixtures {

// Collects the log lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    previous_ = log::setSink([this](const std::string& line) { lines_.push_back(line); });
  }
  ~LogCapture() { log::setSink(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  bool has(const std::string& part) const {
    for (const std::string& line : lines_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  log::Sink previous_;
  std::vector<std::string> lines_;
};

}  // namespace kesto::fixtures
