#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kesto {

// The reader process (the program started with kPdfReaderModeFlag) reads the PDF from its
// standard input and answers on its standard output in frames: a type byte, the payload's
// length as 4 bytes little-endian, the payload. Its standard error carries only the PDF
// library's own messages, one a line.
inline constexpr std::string_view kPdfReaderModeFlag = "--read-pdf-text";
// The second argument: how much CPU time each page adds to the reader's limit.
inline constexpr std::string_view kPdfReaderCpuPerPageFlag = "--cpu-ms-per-page=";

enum class ReaderFrame : char {
  PageCount = 'N',  // decimal page count, before the first page
  Page = 'P',       // one page's line
  Log = 'L',        // a line for the application's log
  Failed = 'F',     // the extraction error text; the last frame
  Done = 'D',       // every page was sent; the last frame
};

// Exit codes of the reader process besides 0 (its answer is in the frames).
inline constexpr int kReaderExitOutOfMemory = 70;
inline constexpr int kReaderExitNoSandbox = 71;
inline constexpr int kReaderExitBadArguments = 72;

std::string encodeReaderFrame(ReaderFrame type, std::string_view payload);

// Splits the reader's output into frames as it arrives. A frame of an unknown type or with a
// payload over `maxPayload` bytes makes next() throw kesto::Error: the reader is broken.
class ReaderFrameDecoder {
 public:
  explicit ReaderFrameDecoder(std::size_t maxPayload) : maxPayload_(maxPayload) {}
  void append(std::string_view bytes) { buffer_.append(bytes); }
  struct Frame {
    ReaderFrame type;
    std::string payload;
  };
  std::optional<Frame> next();
  // Bytes of an unfinished frame.
  std::size_t pending() const { return buffer_.size() - offset_; }

 private:
  std::size_t maxPayload_;
  std::string buffer_;
  std::size_t offset_ = 0;
};

}  // namespace kesto
