#include "import/pdf_text.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <climits>
#include <memory>
#include <mutex>

#include "app/executor.h"
#include "common/log.h"
#include "common/text.h"
#include "import/page_selection.h"

namespace kesto {
namespace {

// The reader reports damaged objects as it meets them; those lines belong in our log, not
// on standard error. Installed once: the hook is global to the library.
void routeReaderMessagesToLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    poppler::set_debug_error_function(
        [](const std::string& message, void*) { log::line("[Import] PDF reader: " + message); },
        nullptr);
  });
}

// Compatibility ligatures U+FB00..U+FB06 (EF AC 80..86 in UTF-8) spelled out in letters.
void appendExpandingLigatures(std::string& out, std::string_view text) {
  static constexpr std::string_view kLetters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\xEF' && i + 2 < text.size() && text[i + 1] == '\xAC') {
      const auto last = static_cast<unsigned char>(text[i + 2]);
      if (last >= 0x80 && last <= 0x86) {
        out += kLetters[last - 0x80];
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
  const poppler::byte_array utf8 =
      page.text(poppler::rectf(), poppler::page::raw_order_layout).to_utf8();
  std::string_view raw(utf8.data(), utf8.size());
  while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\f' || raw.back() == '\r'))
    raw.remove_suffix(1);

  std::string joined;
  joined.reserve(raw.size());
  bool inBreak = false;
  for (const char c : raw) {
    if (c == '\n' || c == '\r' || c == '\f') {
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

[[noreturn]] void failToRead(const std::string& reason) {
  log::line("[Import] PDF could not be read: " + reason);
  throw Error(std::string(kPdfReadError));
}

}  // namespace

namespace {

std::string readDocument(const std::string& bytes) {
  if (bytes.empty()) failToRead("the file is empty");
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) failToRead("the file is larger than 2 GB");

  // The reader keeps pointing into `bytes`; they outlive the document here. It runs no code
  // embedded in documents.
  const std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!document) failToRead("not a PDF, or damaged beyond repair");
  if (document->is_locked()) throw Error(std::string(kPdfPasswordError));

  const int pageCount = document->pages();
  if (pageCount < 0) failToRead("no page count");
  std::string text;
  for (int index = 0; index < pageCount; ++index) {
    const std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page) failToRead("page " + std::to_string(index + 1) + " could not be opened");
    if (index > 0) text += '\n';
    text += pageLine(*page);
  }
  return text;
}

}  // namespace

std::string extractPdfText(const std::string& bytes) {
  routeReaderMessagesToLog();
  try {
    return readDocument(bytes);
  } catch (const Error&) {
    throw;
  } catch (const std::exception& e) {  // e.g. out of memory on a huge document
    failToRead(e.what());
  }
}

bool isImageOnlyText(std::string_view text) {
  return utf16Length(trimWhiteSpace(text)) < kMinimumStatementTextLength;
}

PdfErrorParts pdfErrorParts(std::string_view errorText) {
  const std::size_t colon = errorText.find(": ");
  if (colon == std::string_view::npos) return {"Error", std::string(errorText)};
  return {std::string(errorText.substr(0, colon)), std::string(errorText.substr(colon + 2))};
}

void extractPdfTextAsync(WorkerPool& workers, Executor& replyOn, std::string bytes,
                         std::function<void(PdfTextOutcome)> done) {
  workers.run([&replyOn, bytes = std::move(bytes), done = std::move(done)]() mutable {
    PdfTextOutcome outcome;
    try {
      outcome.text = extractPdfText(bytes);
    } catch (const Error& e) {
      outcome.error = e;
    } catch (const std::exception& e) {
      log::error("[Import] PDF reader failed unexpectedly:", e.what());
      outcome.error = Error(std::string(kPdfReadError));
    }
    replyOn.post([done = std::move(done), outcome = std::move(outcome)]() mutable {
      done(std::move(outcome));
    });
  });
}

}  // namespace kesto
