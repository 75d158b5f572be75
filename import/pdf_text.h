#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace kesto {

class Executor;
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

// Extracted text shorter than this (in UTF-16 units, after trimming white space) means the
// pages are pictures without a text layer.
inline constexpr std::size_t kMinimumStatementTextLength = 50;

// The statement text of a PDF held in memory: one line per page in page order, each line the
// page's text items in content order joined by single spaces (ligatures spelled out), an
// empty line for a page without text. Blocking; run it on a worker. Throws kesto::Error with
// kPdfPasswordError or kPdfReadError.
std::string extractPdfText(const std::string& bytes);

// True when the extracted text is too short to be a statement's text layer.
bool isImageOnlyText(std::string_view text);

// The name and message parts of an extraction error text, for the import's log lines.
struct PdfErrorParts {
  std::string name;
  std::string message;
};
PdfErrorParts pdfErrorParts(std::string_view errorText);

// Runs extractPdfText on a worker and hands the outcome to `done` on `replyOn` (the app
// thread): the text, or the error.
struct PdfTextOutcome {
  std::string text;
  std::optional<Error> error;
};
void extractPdfTextAsync(WorkerPool& workers, Executor& replyOn, std::string bytes,
                         std::function<void(PdfTextOutcome)> done);

}  // namespace kesto
