#include "import/pdf_reader_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/log.h"
#include "import/pdf_reader_protocol.h"
#include "import/pdf_text.h"

#if defined(__SANITIZE_ADDRESS__)
#define KESTO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTO_ADDRESS_SANITIZER 1
#endif
#endif

namespace kesto {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

constexpr std::size_t kMaxFramePayload = std::size_t{256} << 20;
constexpr std::size_t kMaxTextBytes = std::size_t{512} << 20;
// A sound reader sends one or two log lines; a broken one is not allowed to flood the log.
constexpr std::size_t kMaxForwardedLogLines = 50;
constexpr std::size_t kMaxMessageLineBytes = 4096;

std::mutex gDefaultsMutex;
// Function-local, as it may be set during the static initialisation of other files.
PdfReaderOptions& readerDefaults() {
  static PdfReaderOptions defaults;
  return defaults;
}

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

[[noreturn]] void failWithErrno(const std::string& what) {
  const int error = errno;
  log::line("[Import] PDF reader could not be started: " + what + ": " + std::strerror(error));
  throw Error(std::string(kPdfReaderUnavailableError));
}

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Pipe makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) failWithErrno("pipe");
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The document as an anonymous in-memory file for the reader's standard input: nothing to
// write into a pipe while also reading the answer, so no deadlock and no SIGPIPE here.
UniqueFd inputFile(const std::string& bytes) {
  UniqueFd fd(::memfd_create("kesto-pdf-input", MFD_CLOEXEC));
  if (fd.get() < 0) failWithErrno("memfd_create");
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failWithErrno("writing the input");
    written += static_cast<std::size_t>(n);
  }
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) failWithErrno("lseek");
  return fd;
}

rlim_t wholeSeconds(std::chrono::seconds s) {
  return static_cast<rlim_t>(std::max<long long>(1, s.count()));
}

std::chrono::seconds cpuBudget(const PdfReaderLimits& limits, int pageCount) {
  const auto perPages = duration_cast<std::chrono::seconds>(limits.cpuPerPage * pageCount +
                                                            std::chrono::milliseconds(999));
  return std::min(limits.cpuCap, limits.cpuBase + perPages);
}

Clock::time_point deadlineFor(Clock::time_point start, const PdfReaderLimits& limits,
                              std::chrono::seconds cpu) {
  return start + 2 * cpu + limits.wallGrace;
}

// Everything the child needs between fork and exec, prepared before the fork: after it, in a
// child of a multithreaded process, only async-signal-safe calls are allowed (no allocation,
// no locks).
struct SpawnPlan {
  std::vector<std::string> arguments;
  std::vector<char*> argv;
  char* envp[1] = {nullptr};
  pid_t parent = 0;
  rlimit memory{};
  bool limitMemory = true;
  rlimit cpu{};
  rlimit none{0, 0};
  rlimit files{64, 64};
  int input = -1;
  int output = -1;
  int errors = -1;
  int execFailure = -1;
};

// Puts `fd` on `target` for the new program (dup2 clears close-on-exec on the copy).
void placeFd(int fd, int target) {
  if (fd == target) {
    ::fcntl(fd, F_SETFD, 0);
  } else {
    ::dup2(fd, target);
  }
}

[[noreturn]] void becomeReader(const SpawnPlan& plan) {
  // The parent's threads block the stop signals and the app may ignore some; the reader
  // starts with every signal at its default, so SIGXCPU ends it at its CPU limit.
  sigset_t all;
  ::sigemptyset(&all);
  ::sigprocmask(SIG_SETMASK, &all, nullptr);
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int signo = 1; signo < NSIG; ++signo) ::sigaction(signo, &defaults, nullptr);

  // Its own process group, so a kill reaches anything it might have started; and it dies
  // with the thread that started it.
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != plan.parent) ::_exit(127);

  placeFd(plan.input, STDIN_FILENO);
  placeFd(plan.output, STDOUT_FILENO);
  placeFd(plan.errors, STDERR_FILENO);
  // Nothing else of the parent (database, sockets of the bridge) reaches the reader.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    rlimit open{};
    const int last = ::getrlimit(RLIMIT_NOFILE, &open) == 0 && open.rlim_cur != RLIM_INFINITY
                         ? static_cast<int>(open.rlim_cur)
                         : 65536;
    for (int fd = 3; fd < last; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }

  if (plan.limitMemory) ::setrlimit(RLIMIT_AS, &plan.memory);
  ::setrlimit(RLIMIT_CPU, &plan.cpu);
  ::setrlimit(RLIMIT_CORE, &plan.none);   // a crash leaves no core file behind
  ::setrlimit(RLIMIT_FSIZE, &plan.none);  // and it writes no file at all
  ::setrlimit(RLIMIT_NOFILE, &plan.files);

  ::execve(plan.argv[0], plan.argv.data(), const_cast<char* const*>(plan.envp));
  const int error = errno;
  [[maybe_unused]] const ssize_t ignored = ::write(plan.execFailure, &error, sizeof error);
  ::_exit(127);
}

// A started reader process. Going out of scope kills it (if still running) and reaps it, so
// no read leaves a process or a zombie behind, whatever throws.
class ReaderProcess {
 public:
  explicit ReaderProcess(pid_t pid) : pid_(pid) {}
  ~ReaderProcess() {
    if (!reaped_) {
      kill();
      wait();
    }
  }
  ReaderProcess(const ReaderProcess&) = delete;
  ReaderProcess& operator=(const ReaderProcess&) = delete;

  pid_t pid() const { return pid_; }
  void kill() {
    if (reaped_) return;
    ::kill(-pid_, SIGKILL);  // its whole group
    ::kill(pid_, SIGKILL);
  }
  struct Ending {
    int status = 0;
    rusage usage{};
  };
  Ending wait() {
    Ending ending;
    if (reaped_) return ending_;
    while (::wait4(pid_, &ending.status, 0, &ending.usage) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    ending_ = ending;
    return ending;
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
  Ending ending_;
};

std::string signalName(int signo) {
  const char* name = ::sigabbrev_np(signo);
  return name ? std::string("SIG") + name : "signal " + std::to_string(signo);
}

// Why the parent ended the read before the reader's answer was complete.
enum class Stop { None, Cancelled, Deadline, TooMuchText, Garbled };

// The reader's answer as it arrives.
struct Answer {
  PdfReadResult result;
  bool firstPage = true;
  bool done = false;
  std::optional<std::string> failure;
  std::size_t logLines = 0;
};

}  // namespace

void setPdfReaderExecutable(std::string path) {
  std::lock_guard lock(gDefaultsMutex);
  readerDefaults().executable = std::move(path);
}

void setPdfReaderLimits(const PdfReaderLimits& limits) {
  std::lock_guard lock(gDefaultsMutex);
  readerDefaults().limits = limits;
}

PdfReaderOptions defaultPdfReaderOptions() {
  std::lock_guard lock(gDefaultsMutex);
  return readerDefaults();
}

PdfReadCancel::PdfReadCancel() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wakeFd_ < 0) throw Error(std::string("Could not create an event: ") + std::strerror(errno));
}

PdfReadCancel::~PdfReadCancel() {
  ::close(wakeFd_);
}

void PdfReadCancel::cancel() {
  cancelled_.store(true);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
}

namespace {

class ReaderRun {
 public:
  ReaderRun(const PdfReaderLimits& limits, PdfReadCancel* cancel)
      : limits_(limits), cancel_(cancel) {}

  // Reads the answer until the reader closes its output, or stops it.
  Stop collect(ReaderProcess& process, int output, int errors) {
    const Clock::time_point start = Clock::now();
    Clock::time_point deadline = deadlineFor(start, limits_, limits_.cpuBase);
    bool outputOpen = true;
    bool errorsOpen = true;
    char buffer[1 << 16];
    while (outputOpen || errorsOpen) {
      if (cancel_ && cancel_->cancelled()) return stop(process, Stop::Cancelled);
      const auto left = duration_cast<milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return stop(process, Stop::Deadline);
      pollfd fds[3] = {{outputOpen ? output : -1, POLLIN, 0},
                       {errorsOpen ? errors : -1, POLLIN, 0},
                       {cancel_ ? cancel_->wakeFd() : -1, POLLIN, 0}};
      const int ready = ::poll(fds, 3, static_cast<int>(std::min<long long>(left, 60'000)));
      if (ready < 0 && errno != EINTR) failWithErrno("poll");
      if (ready <= 0) continue;
      if (fds[0].revents != 0) {
        const ssize_t n = ::read(output, buffer, sizeof buffer);
        if (n <= 0 && !(n < 0 && errno == EINTR)) outputOpen = false;
        if (n > 0) {
          decoder_.append({buffer, static_cast<std::size_t>(n)});
          const Stop stopped = takeFrames(start, deadline);
          if (stopped != Stop::None) return stop(process, stopped);
        }
      }
      if (fds[1].revents != 0) {
        const ssize_t n = ::read(errors, buffer, sizeof buffer);
        if (n <= 0 && !(n < 0 && errno == EINTR)) errorsOpen = false;
        if (n > 0) takeMessages({buffer, static_cast<std::size_t>(n)});
      }
    }
    if (!partialMessage_.empty()) messages_.add(partialMessage_);
    return Stop::None;
  }

  Answer& answer() { return answer_; }
  bool reportedOutOfMemory() const { return outOfMemory_; }
  void finishMessages() { messages_.finish(); }

 private:
  Stop stop(ReaderProcess& process, Stop why) {
    process.kill();
    return why;
  }

  Stop takeFrames(Clock::time_point start, Clock::time_point& deadline) {
    try {
      while (std::optional<ReaderFrameDecoder::Frame> frame = decoder_.next()) {
        if (answer_.done || answer_.failure) return Stop::Garbled;  // nothing after the last
        switch (frame->type) {
          case ReaderFrame::PageCount:
            answer_.result.pageCount = std::stoi(frame->payload);
            if (answer_.result.pageCount < 0) return Stop::Garbled;
            deadline = deadlineFor(start, limits_, cpuBudget(limits_, answer_.result.pageCount));
            break;
          case ReaderFrame::Page:
            if (!answer_.firstPage) answer_.result.text += '\n';
            answer_.firstPage = false;
            answer_.result.text += frame->payload;
            if (answer_.result.text.size() > kMaxTextBytes) return Stop::TooMuchText;
            break;
          case ReaderFrame::Log:
            if (++answer_.logLines <= kMaxForwardedLogLines) log::line(frame->payload);
            break;
          case ReaderFrame::Failed:
            answer_.failure = std::move(frame->payload);
            break;
          case ReaderFrame::Done:
            answer_.done = true;
            break;
        }
      }
    } catch (const std::exception& e) {  // a malformed frame or page count
      log::line(std::string("[Import] PDF reader answered garbled output: ") + e.what());
      return Stop::Garbled;
    }
    return Stop::None;
  }

  // The library's messages, one a line; a line too long is cut.
  void takeMessages(std::string_view bytes) {
    for (const char c : bytes) {
      if (c != '\n') {
        if (partialMessage_.size() < kMaxMessageLineBytes) partialMessage_ += c;
        continue;
      }
      // The allocators of the library and of C++ say so when they run out of memory before
      // the process aborts.
      if (partialMessage_.find("Out of memory") != std::string::npos ||
          partialMessage_.find("std::bad_alloc") != std::string::npos) {
        outOfMemory_ = true;
      }
      messages_.add(partialMessage_);
      partialMessage_.clear();
    }
  }

  const PdfReaderLimits& limits_;
  PdfReadCancel* cancel_;
  ReaderFrameDecoder decoder_{kMaxFramePayload};
  Answer answer_;
  ReaderMessageLog messages_;
  std::string partialMessage_;
  bool outOfMemory_ = false;
};

[[noreturn]] void fail(std::string_view error, const std::string& logLine) {
  log::line("[Import] " + logLine);
  throw Error(std::string(error));
}

// The outcome of a read whose reader ended on its own.
PdfReadResult judge(ReaderRun& run, const ReaderProcess::Ending& ending,
                    const PdfReaderLimits& limits) {
  Answer& answer = run.answer();
  const int status = ending.status;
  if (WIFSIGNALED(status)) {
    const int signo = WTERMSIG(status);
    // SIGXCPU at the CPU limit, SIGKILL at its hard form or from the kernel out of memory.
    if (signo == SIGXCPU || signo == SIGKILL) {
      fail(kPdfLimitError, "PDF reader stopped at its CPU time limit (" + signalName(signo) + ")");
    }
    if (run.reportedOutOfMemory()) {
      fail(kPdfLimitError, "PDF reader ran out of memory (limit " +
                               std::to_string(limits.memoryBytes >> 20) + " MB)");
    }
    fail(kPdfCrashError, "PDF reader crashed: " + signalName(signo));
  }
  const int code = WEXITSTATUS(status);
  if (code == kReaderExitOutOfMemory) {
    fail(kPdfLimitError, "PDF reader ran out of memory (limit " +
                             std::to_string(limits.memoryBytes >> 20) + " MB)");
  }
  if (code == kReaderExitNoSandbox || code == kReaderExitBadArguments) {
    fail(kPdfReaderUnavailableError,
         "PDF reader refused to start (exit code " + std::to_string(code) + ")");
  }
  if (code != 0) fail(kPdfCrashError, "PDF reader failed with exit code " + std::to_string(code));
  if (answer.failure) {
    // Only the document's own two failures are taken from the reader.
    if (*answer.failure == kPdfPasswordError) throw Error(std::string(kPdfPasswordError));
    throw Error(std::string(kPdfReadError));
  }
  if (!answer.done) fail(kPdfCrashError, "PDF reader ended without an answer");
  return std::move(answer.result);
}

}  // namespace

PdfReadResult readPdfTextInChild(const std::string& bytes, const PdfReaderOptions& options,
                                 PdfReadCancel* cancel, const std::function<void(pid_t)>& started) {
  if (cancel && cancel->cancelled()) throw Error(std::string(kPdfCancelledError));
  if (options.executable.empty()) {
    fail(kPdfReaderUnavailableError, "PDF reader could not be started: no reader program is set");
  }
  const PdfReaderLimits& limits = options.limits;
  UniqueFd input = inputFile(bytes);
  Pipe output = makePipe();
  Pipe errors = makePipe();
  Pipe execFailure = makePipe();

  SpawnPlan plan;
  plan.arguments = {
      options.executable, std::string(kPdfReaderModeFlag),
      std::string(kPdfReaderCpuPerPageFlag) + std::to_string(limits.cpuPerPage.count())};
  for (std::string& argument : plan.arguments) plan.argv.push_back(argument.data());
  plan.argv.push_back(nullptr);
  plan.parent = ::getpid();
  plan.memory = {limits.memoryBytes, limits.memoryBytes};
#ifdef KESTO_ADDRESS_SANITIZER
  plan.limitMemory = false;  // the sanitizer reserves terabytes of address space up front
#endif
  plan.cpu = {wholeSeconds(limits.cpuBase),
              std::max(wholeSeconds(limits.cpuBase), wholeSeconds(limits.cpuCap))};
  plan.input = input.get();
  plan.output = output.write.get();
  plan.errors = errors.write.get();
  plan.execFailure = execFailure.write.get();

  const pid_t pid = ::fork();
  if (pid < 0) failWithErrno("fork");
  if (pid == 0) becomeReader(plan);
  ::setpgid(pid, pid);  // also here, so a kill of the group cannot come before the child's own
  ReaderProcess process(pid);
  input.reset();
  output.write.reset();
  errors.write.reset();
  execFailure.write.reset();

  int execError = 0;
  ssize_t n;
  while ((n = ::read(execFailure.read.get(), &execError, sizeof execError)) < 0 && errno == EINTR) {
  }
  if (n > 0) {
    errno = execError;
    failWithErrno("running " + options.executable);
  }
  if (started) started(pid);

  ReaderRun run(limits, cancel);
  const Stop stopped = run.collect(process, output.read.get(), errors.read.get());
  const ReaderProcess::Ending ending = process.wait();
  run.finishMessages();
  switch (stopped) {
    case Stop::Cancelled:
      fail(kPdfCancelledError, "PDF read cancelled; the reader was stopped");
    case Stop::Deadline:
      fail(kPdfLimitError, "PDF reader stopped: no answer within its time");
    case Stop::TooMuchText:
      fail(kPdfLimitError, "PDF reader stopped: the text is larger than allowed");
    case Stop::Garbled:
      fail(kPdfCrashError, "PDF reader stopped: its answer was garbled");
    case Stop::None:
      break;
  }
  PdfReadResult result = judge(run, ending, limits);
  result.cpuTime =
      std::chrono::seconds(ending.usage.ru_utime.tv_sec + ending.usage.ru_stime.tv_sec) +
      std::chrono::microseconds(ending.usage.ru_utime.tv_usec + ending.usage.ru_stime.tv_usec);
  return result;
}

}  // namespace kesto
