#include "import/pdf_reader_mode.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/log.h"
#include "import/pdf_reader_protocol.h"
#include "import/pdf_reader_sandbox.h"
#include "import/pdf_text.h"

namespace kesto {
namespace {

// Writes all of `bytes` to `fd`; a reader whose parent has gone ends with SIGPIPE.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(std::string("The PDF reader could not write its answer: ") +
                  std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void send(ReaderFrame type, std::string_view payload) {
  writeAll(STDOUT_FILENO, encodeReaderFrame(type, payload));
}

std::string readAll(int fd) {
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return bytes;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(std::string("The PDF reader could not read its input: ") + std::strerror(errno));
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// The limit of CPU time was set for opening the document; now that its page count is known
// each page adds its share, up to the hard limit the parent set.
void raiseCpuLimitForPages(int pageCount, long cpuMsPerPage) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_CPU, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  const auto extra =
      static_cast<rlim_t>((static_cast<long long>(pageCount) * cpuMsPerPage + 999) / 1000);
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY
                       ? limit.rlim_cur + extra
                       : std::min(limit.rlim_max, limit.rlim_cur + extra);
  ::setrlimit(RLIMIT_CPU, &limit);
}

// The reader's own messages go out one a line on standard error, for the parent to count.
void writeReaderMessage(std::string_view message) {
  std::string line(message);
  std::replace(line.begin(), line.end(), '\n', ' ');
  line += '\n';
  try {
    writeAll(STDERR_FILENO, line);
  } catch (const Error&) {
    // The parent is gone or stopped listening; the answer on standard output tells.
  }
}

std::optional<long> cpuMsPerPageArgument(int argc, char** argv) {
  if (argc != 3) return std::nullopt;
  const std::string_view argument = argv[2];
  if (!argument.starts_with(kPdfReaderCpuPerPageFlag)) return std::nullopt;
  const std::string_view number = argument.substr(kPdfReaderCpuPerPageFlag.size());
  long value = -1;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

bool isPdfReaderMode(int argc, char** argv) {
  return argc >= 2 && argv[1] != nullptr && std::string_view(argv[1]) == kPdfReaderModeFlag;
}

int runPdfReaderMode(int argc, char** argv) {
  const std::optional<long> cpuMsPerPage = cpuMsPerPageArgument(argc, argv);
  if (!cpuMsPerPage) return kReaderExitBadArguments;
  // Every log line of this process travels to the parent in a frame.
  log::setSink([](const std::string& line) { send(ReaderFrame::Log, line); });
  try {
    const std::string bytes = readAll(STDIN_FILENO);
    ::close(STDIN_FILENO);
    try {
      enterPdfReaderSandbox();
    } catch (const Error& e) {
      log::line(std::string("[Import] ") + e.what());
      return kReaderExitNoSandbox;
    }
    const PdfPageVisitor visitor{[&](int pageCount) {
                                   raiseCpuLimitForPages(pageCount, *cpuMsPerPage);
                                   send(ReaderFrame::PageCount, std::to_string(pageCount));
                                 },
                                 [](std::string line) { send(ReaderFrame::Page, line); },
                                 writeReaderMessage};
    try {
      readPdfPages(bytes, visitor);
    } catch (const std::bad_alloc&) {
      return kReaderExitOutOfMemory;
    } catch (const Error& e) {
      send(ReaderFrame::Failed, e.what());
      return 0;
    } catch (const std::exception& e) {
      log::line(std::string("[Import] PDF could not be read: ") + e.what());
      send(ReaderFrame::Failed, kPdfReadError);
      return 0;
    }
    send(ReaderFrame::Done, {});
    return 0;
  } catch (const std::bad_alloc&) {
    return kReaderExitOutOfMemory;
  } catch (const std::exception&) {
    return 1;  // the input or the answer could not travel; the parent sees no answer
  }
}

}  // namespace kesto
