#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"

namespace kesto::fixtures {

// One page of a generated PDF: lines of text drawn from the top down, and optionally a
// filled rectangle (a page with only a rectangle has no text at all).
struct PdfPage {
  std::vector<std::string> lines;
  bool drawRectangle = false;
};

// A real PDF written with cairo's PDF surface; each line is shown with one text operation,
// in order, so a reader gives the lines back in content order. Letter-size pages.
std::string buildPdf(const std::vector<PdfPage>& pages);

// A statement-like page: a header, a table of transactions and a footer (about 40 lines).
PdfPage statementPage(int pageNumber);

// Runs a program (no shell) and waits for it; returns its exit status, or -1 when it could
// not be started or did not exit normally. Standard output goes to `stdoutPath` when given,
// else it is discarded like standard error.
int runProgram(const std::vector<std::string>& argv, const std::filesystem::path& stdoutPath = {});

// The bytes of `pdf` encrypted with AES-256 by qpdf, with the given user and owner
// passwords (an empty user password opens without asking). `workDir` holds the files.
std::string encryptPdf(const std::string& pdf, const std::string& userPassword,
                       const std::string& ownerPassword, const std::filesystem::path& workDir);

}  // namespace kesto::fixtures
