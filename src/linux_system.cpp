#include "src/linux_system.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/url_policy.h"
#include "common/error.h"
#include "common/log.h"

extern char** environ;

namespace kesto {

void LinuxOpener::openUrl(const std::string& url) {
  if (!isOpenableUrl(url)) {
    log::line("Refused to open a link that is not http, https, mailto or tel");
    throw Error("This link cannot be opened");
  }
  // "--" is not understood by xdg-open; the scheme check above already rules out options.
  std::string program = "xdg-open";
  std::string arg = url;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
  if (rc != 0) throw Error(std::string("Could not start xdg-open: ") + std::strerror(rc));
  // Reap it in the background so no zombie stays behind.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

std::vector<std::string> restartArguments(const std::vector<std::string>& argv) {
  std::vector<std::string> kept;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i == 0 || (!argv[i].empty() && argv[i].front() == '-')) kept.push_back(argv[i]);
  }
  return kept;
}

LinuxProcess::LinuxProcess(const std::vector<std::string>& argv) : argv_(restartArguments(argv)) {
  // "/proc/self/exe" keeps naming the file this process started from even after an update
  // renamed a new one over its path, so the path itself is remembered.
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical("/proc/self/exe", ec);
  executable_ = ec ? "/proc/self/exe" : real.string();
}

void LinuxProcess::restart() {
  std::vector<char*> argv;
  if (argv_.empty()) argv.push_back(executable_.data());  // started without even a name
  for (std::string& a : argv_) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(executable_.c_str(), argv.data());
  throw Error(std::string("Could not restart: ") + std::strerror(errno));
}

}  // namespace kesto
