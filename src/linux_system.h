#pragma once

#include <string>
#include <vector>

#include "app/host.h"

namespace kesto {

// Hands allowed URLs to xdg-open, without a shell.
class LinuxOpener final : public Opener {
 public:
  void openUrl(const std::string& url) override;
};

// Replaces this process with a fresh start of the same executable and arguments. The
// executable's path is taken at start, so a program replaced by an update starts anew as
// the new version.
class LinuxProcess final : public ProcessControl {
 public:
  explicit LinuxProcess(std::vector<std::string> argv);
  void restart() override;

 private:
  std::vector<std::string> argv_;
  std::string executable_;
};

}  // namespace kesto
