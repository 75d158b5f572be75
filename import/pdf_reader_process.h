#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace kesto {

// What one PDF read may use. The CPU time grows with the page count, which only the reader
// learns: it starts with `cpuBase` and raises its own limit by `cpuPerPage` for each page, up
// to `cpuCap`, which the kernel enforces. The wall-clock deadline is twice the CPU time plus
// `wallGrace`, for a machine busy with other work.
struct PdfReaderLimits {
  std::uint64_t memoryBytes = std::uint64_t{1} << 30;
  std::chrono::seconds cpuBase{10};
  std::chrono::milliseconds cpuPerPage{500};
  std::chrono::seconds cpuCap{120};
  std::chrono::seconds wallGrace{10};
};

struct PdfReaderOptions {
  // The program started as the reader, with kPdfReaderModeFlag. Empty: none is known.
  std::string executable;
  PdfReaderLimits limits;
};

// The reader program of this process: the Kesto executable names itself at start-up; tests
// and benchmarks name the Kesto executable they were built with. The limits default to
// PdfReaderLimits{}.
void setPdfReaderExecutable(std::string path);
void setPdfReaderLimits(const PdfReaderLimits& limits);
PdfReaderOptions defaultPdfReaderOptions();

// Cancels one read from any thread: its reader process is killed at once and the read ends
// with kPdfCancelledError. Cancelling before the read starts means it never starts.
class PdfReadCancel {
 public:
  PdfReadCancel();
  ~PdfReadCancel();
  PdfReadCancel(const PdfReadCancel&) = delete;
  PdfReadCancel& operator=(const PdfReadCancel&) = delete;
  void cancel();
  bool cancelled() const { return cancelled_.load(); }
  // Readable once cancelled, for poll().
  int wakeFd() const { return wakeFd_; }

 private:
  std::atomic<bool> cancelled_{false};
  int wakeFd_ = -1;
};

struct PdfReadResult {
  std::string text;  // as extractPdfText gives it
  int pageCount = 0;
  std::chrono::microseconds cpuTime{0};  // used by the reader process
};

// extractPdfText in a reader process under the limits, sandboxed, so a hostile document can
// neither hang nor exhaust this process nor reach outside. Blocking; run it on a worker.
// Throws kesto::Error with kPdfPasswordError or kPdfReadError (the document), kPdfLimitError
// (time or memory ran out), kPdfCrashError, kPdfReaderUnavailableError or kPdfCancelledError.
// `started` is told the reader's process id (tests watch it).
PdfReadResult readPdfTextInChild(const std::string& bytes, const PdfReaderOptions& options,
                                 PdfReadCancel* cancel = nullptr,
                                 const std::function<void(pid_t)>& started = {});

}  // namespace kesto
