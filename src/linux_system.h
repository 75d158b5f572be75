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

// The command line a restart runs: the program's name and its options, without the files
// the first start was given (those were queued then; a restart must not queue them again).
// Files are the arguments that do not begin with "-", as the start-up reads them.
std::vector<std::string> restartArguments(const std::vector<std::string>& argv);

// Replaces this process with a fresh start of the same executable and its options (see
// `restartArguments`). The executable's path is taken at start, so a program replaced by an
// update starts anew as the new version.
class LinuxProcess final : public ProcessControl {
 public:
  explicit LinuxProcess(const std::vector<std::string>& argv);
  void restart() override;

 private:
  std::vector<std::string> argv_;
  std::string executable_;
};

}  // namespace kesto
