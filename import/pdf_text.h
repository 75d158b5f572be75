#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace kesto {

class Executor;
class PdfReadCancel;
class WorkerPool;

// Error texts of a failed extraction, "<name>: <message>". The import tells the password
// case apart by comparing with kPdfPasswordError; every other failure is kPdfReadError.
inline constexpr std::string_view kPdfPasswordErrorName = "PasswordException";
inline constexpr std::string_view kPdfPasswordErrorMessage =
    "The document is protected by a password";
inline constexpr std::string_view kPdfPasswordError =
    "PasswordException: The document is protected by a password";
inline constexpr std::string_view kPdfReadErrorName = "PdfReadError";
inline constexpr std::string_view kPdfReadErrorMessage = "The file could not be read as a PDF";
inline constexpr std::string_view kPdfReadError =
    "PdfReadError: The file could not be read as a PDF";
// Failures of the reader process rather than of the document's format.
inline constexpr std::string_view kPdfLimitError =
    "PdfReadLimit: This PDF could not be read in reasonable time";
inline constexpr std::string_view kPdfCrashError =
    "PdfReaderCrash: The PDF reader stopped unexpectedly on this file";
inline constexpr std::string_view kPdfReaderUnavailableError =
    "PdfReaderUnavailable: The PDF reader could not be started";
inline constexpr std::string_view kPdfCancelledError =
    "PdfReadCancelled: Reading the PDF was cancelled";

// The message shown under a queue entry whose extraction failed with `errorText`.
std::string_view pdfFailureMessage(std::string_view errorText);

// The reader's own messages about one document reach the log up to this many; the rest are
// only counted in one summary line (a damaged file can make it write hundreds of thousands).
inline constexpr std::size_t kShownReaderMessages = 20;

// Lines of the PDF reader's own messages for one document, capped as said above.
class ReaderMessageLog {
 public:
  void add(std::string_view message);
  // Writes the summary line when messages were left out.
  void finish();

 private:
  std::size_t count_ = 0;
};

// Extracted text shorter than this (in UTF-16 units, after trimming white space) means the
// pages are pictures without a text layer.
inline constexpr std::size_t kMinimumStatementTextLength = 50;

// The statement text of a PDF held in memory: one line per page in page order, each line the
// page's text items in content order joined by single spaces (ligatures spelled out), an
// empty line for a page without text. Runs the reader in this process: the app goes through
// the reader process instead (readPdfTextInChild), whose body this is. Blocking. Throws
// kesto::Error with kPdfPasswordError or kPdfReadError.
std::string extractPdfText(const std::string& bytes);

// What readPdfPages reports while it reads one document, on the calling thread.
struct PdfPageVisitor {
  std::function<void(int pageCount)> pageCount;         // once, before the first page
  std::function<void(std::string line)> page;           // each page's line, in page order
  std::function<void(std::string_view)> readerMessage;  // the reader's own messages
};
// The pages of extractPdfText one by one. Throws kesto::Error with kPdfPasswordError or
// kPdfReadError; std::bad_alloc goes through so the reader process can tell its memory limit
// apart from a damaged file.
void readPdfPages(const std::string& bytes, const PdfPageVisitor& visitor);

// True when the extracted text is too short to be a statement's text layer.
bool isImageOnlyText(std::string_view text);

// The name and message parts of an extraction error text, for the import's log lines.
struct PdfErrorParts {
  std::string name;
  std::string message;
};
PdfErrorParts pdfErrorParts(std::string_view errorText);

// Reads the text in the reader process (readPdfTextInChild, default options) on a worker and
// hands the outcome to `done` on `replyOn` (the app thread): the text, or the error. The
// returned handle cancels the read: the reader process is killed and the outcome is
// kPdfCancelledError.
struct PdfTextOutcome {
  std::string text;
  std::optional<Error> error;
};
std::shared_ptr<PdfReadCancel> extractPdfTextAsync(WorkerPool& workers, Executor& replyOn,
                                                   std::string bytes,
                                                   std::function<void(PdfTextOutcome)> done);

}  // namespace kesto
