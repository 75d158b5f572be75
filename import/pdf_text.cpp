/*
 * Turns the bytes of a PDF into text, one line per page, using the poppler library. readPdfPages
 * loads the document and hands each page's cleaned line to a visitor, and extractPdfText is a
 * visitor that gathers those lines into one string. extractPdfTextAsync takes another route: a
 * worker calls readPdfTextInChild and posts the outcome to the caller's executor. While a document
 * is read, a thread-local pointer steers the library's diagnostics to that read's sink. Failures
 * travel as fixed error texts, which the helpers near the end turn into user messages or split
 * into parts.
 */
#include "import/pdf_text.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <climits>
#include <memory>
#include <mutex>

#include "common/executor.h"
#include "common/log.h"
#include "common/text.h"
#include "import/import_errors.h"
#include "import/page_selection.h"
#include "import/pdf_reader_process.h"

namespace kesto {
namespace {

constexpr std::string_view kReaderMessagePrefix = "[Import] PDF reader: ";

// Where the reader's messages go while this thread reads a document.
thread_local const std::function<void(std::string_view)>* tReaderMessages = nullptr;

// The reader reports damaged objects as it meets them; those lines belong to the document
// being read (and so to our log), not on standard error. Installed once: the hook is global
// to the library, the destination is per thread.
void routeReaderMessages() {
  static std::once_flag once;
  std::call_once(once, [] {
    poppler::set_debug_error_function(
        [](const std::string& message, void*) {
          // The pointer is null outside a read, and the function it points to may be empty when a
          // visitor sets no readerMessage; both cases go straight to the log, without the cap of
          // ReaderMessageLog.
          if (tReaderMessages && *tReaderMessages) {
            (*tReaderMessages)(message);
          } else {
            log::line(std::string(kReaderMessagePrefix) + message);
          }
        },
        nullptr);
  });
}

// Scope guard that points this thread's messages at `sink` and puts the earlier destination back
// on exit, also when an exception leaves the scope. Only the address is kept, so `sink` must
// outlive the guard.
class ReaderMessagesGoTo {
 public:
  explicit ReaderMessagesGoTo(const std::function<void(std::string_view)>& sink)
      : previous_(tReaderMessages) {
    routeReaderMessages();
    tReaderMessages = &sink;
  }
  ~ReaderMessagesGoTo() { tReaderMessages = previous_; }
  ReaderMessagesGoTo(const ReaderMessagesGoTo&) = delete;
  ReaderMessagesGoTo& operator=(const ReaderMessagesGoTo&) = delete;

 private:
  const std::function<void(std::string_view)>* previous_;
};

// Compatibility ligatures U+FB00..U+FB06 (EF AC 80..86 in UTF-8) spelled out in letters.
void appendExpandingLigatures(std::string& out, std::string_view text) {
  // Indexed by the third byte minus 0x80: EF AC 83 gives index 3, "ffi". The last two code points
  // both become "st".
  static constexpr std::string_view kLetters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\xEF' && i + 2 < text.size() && text[i + 1] == '\xAC') {
      const auto last = static_cast<unsigned char>(text[i + 2]);
      if (last >= 0x80 && last <= 0x86) {
        out += kLetters[last - 0x80];
        // Skips two bytes here and the third through the loop's own increment.
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
}

// The reader gives a page's text in content order with a line break after each run of text
// and a form feed at the end; the page's line joins the runs with single spaces.
std::string pageLine(const poppler::page& page) {
  // An empty rectangle asks for the whole page. `raw` below is a view into this array, so the
  // array has to stay alive until the joining is done.
  const poppler::byte_array utf8 =
      page.text(poppler::rectf(), poppler::page::raw_order_layout).to_utf8();
  std::string_view raw(utf8.data(), utf8.size());
  // Trailing breaks go first, otherwise the loop below would end the line with a space; a page
  // holding nothing but breaks becomes an empty line.
  while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\f' || raw.back() == '\r'))
    raw.remove_suffix(1);

  std::string joined;
  joined.reserve(raw.size());
  bool inBreak = false;
  for (const char c : raw) {
    if (c == '\n' || c == '\r' || c == '\f') {
      // A run of breaks yields one space: "A\n\nB\f" becomes "A B".
      if (!inBreak) joined += ' ';
      inBreak = true;
      continue;
    }
    inBreak = false;
    joined += c;
  }
  std::string line;
  line.reserve(joined.size());
  appendExpandingLigatures(line, joined);
  return line;
}

// The specific reason goes to the log only; the caller gets the one general error text.
[[noreturn]] void failToRead(const std::string& reason) {
  log::line("[Import] PDF could not be read: " + reason);
  throw Error(std::string(kPdfReadError));
}

}  // namespace

void readPdfPages(const std::string& bytes, const PdfPageVisitor& visitor) {
  // Declared before the document so that it is destroyed after it: messages from loading, reading
  // and closing all reach this visitor.
  const ReaderMessagesGoTo messages(visitor.readerMessage);
  if (bytes.empty()) failToRead("the file is empty");
  // The library takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) failToRead("the file is larger than 2 GB");

  // The reader keeps pointing into `bytes`; they outlive the document here. It runs no code
  // embedded in documents.
  const std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!document) failToRead("not a PDF, or damaged beyond repair");
  // Thrown directly, not through failToRead, so that callers can tell a password from damage by
  // the error text.
  if (document->is_locked()) throw Error(std::string(kPdfPasswordError));

  const int pageCount = document->pages();
  if (pageCount < 0) failToRead("no page count");
  if (visitor.pageCount) visitor.pageCount(pageCount);
  for (int index = 0; index < pageCount; ++index) {
    const std::unique_ptr<poppler::page> page(document->create_page(index));
    // Pages are numbered from 0 here and from 1 in the log. Earlier pages have already gone to the
    // visitor when this throws.
    if (!page) failToRead("page " + std::to_string(index + 1) + " could not be opened");
    visitor.page(pageLine(*page));
  }
}

std::string extractPdfText(const std::string& bytes) {
  ReaderMessageLog messages;
  std::string text;
  // A flag rather than a test for empty text, because the first page may be blank: pages "" and
  // "B" must give "\nB", not "B".
  bool first = true;
  const PdfPageVisitor visitor{{},
                               [&](std::string line) {
                                 if (!first) text += '\n';
                                 first = false;
                                 text += line;
                               },
                               [&](std::string_view message) { messages.add(message); }};
  try {
    readPdfPages(bytes, visitor);
  } catch (const Error&) {
    // The summary is written on every handled way out, and the error is rethrown unchanged to keep
    // the password case distinct.
    messages.finish();
    throw;
  } catch (const std::exception& e) {  // e.g. out of memory on a huge document
    messages.finish();
    failToRead(e.what());
  }
  messages.finish();
  return text;
}

void ReaderMessageLog::add(std::string_view message) {
  // Counting goes on past the cap, since finish() needs the total: after 25 messages, 20 are
  // logged and the summary reports 5 more, 25 in all.
  if (++count_ <= kShownReaderMessages)
    log::line(std::string(kReaderMessagePrefix).append(message));
}

void ReaderMessageLog::finish() {
  if (count_ <= kShownReaderMessages) return;
  log::line(std::string(kReaderMessagePrefix) + std::to_string(count_ - kShownReaderMessages) +
            " more messages about this document not shown (" + std::to_string(count_) + " in all)");
  count_ = 0;
}

std::string_view pdfFailureMessage(std::string_view errorText) {
  if (errorText == kPdfPasswordError) return kPasswordProtectedMessage;
  if (errorText == kPdfLimitError) return "This PDF could not be read in reasonable time.";
  if (errorText == kPdfCrashError) {
    return "The PDF reader stopped unexpectedly on this file. It may be damaged.";
  }
  if (errorText == kPdfReaderUnavailableError) return "Kesto's PDF reader could not be started.";
  if (errorText == kPdfCancelledError) return "Reading this PDF was cancelled.";
  // Reached by kPdfReadError and by any text not matched exactly above.
  return kCorruptPdfMessage;
}

bool isImageOnlyText(std::string_view text) {
  return utf16Length(trimWhiteSpace(text)) < kMinimumStatementTextLength;
}

PdfErrorParts pdfErrorParts(std::string_view errorText) {
  const std::size_t colon = errorText.find(": ");
  // Without a separator the whole text is the message. Otherwise the split is at the first ": ",
  // so later colons stay in the message.
  if (colon == std::string_view::npos) return {"Error", std::string(errorText)};
  return {std::string(errorText.substr(0, colon)), std::string(errorText.substr(colon + 2))};
}

std::shared_ptr<PdfReadCancel> extractPdfTextAsync(WorkerPool& workers, Executor& replyOn,
                                                   std::string bytes,
                                                   std::function<void(PdfTextOutcome)> done) {
  auto cancel = std::make_shared<PdfReadCancel>();
  // `replyOn` is captured by reference and must outlive the job. The job shares ownership of
  // `cancel`, so the raw pointer passed on stays valid even if the caller drops the handle.
  workers.run([&replyOn, cancel, bytes = std::move(bytes), done = std::move(done)]() mutable {
    PdfTextOutcome outcome;
    try {
      outcome.text = readPdfTextInChild(bytes, defaultPdfReaderOptions(), cancel.get()).text;
    } catch (const Error& e) {
      outcome.error = e;
    } catch (const std::exception& e) {
      log::error("[Import] PDF reader failed unexpectedly:", e.what());
      outcome.error = Error(std::string(kPdfReadError));
    }
    // Posted after success and after either handled failure, so `done` hears of both; it runs on
    // `replyOn`, not on the worker.
    replyOn.post([done = std::move(done), outcome = std::move(outcome)]() mutable {
      done(std::move(outcome));
    });
  });
  return cancel;
}

}  // namespace kesto
