// Figures for PDF text extraction and redaction. Each comparison runs both sides in the same
// process run on the same inputs, since the machines are shared and noisy; medians of a few
// runs are printed. Extraction is measured the way the app reads: in the reader process of
// the Kesto executable, under its limits.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/log.h"
#include "import/page_selection.h"
#include "import/pdf_reader_process.h"
#include "import/pdf_text.h"
#include "import/redaction.h"
#include "tests/support/pdf_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Median wall time of `runs` calls, in milliseconds.
double medianMs(int runs, const std::function<void()>& work) {
  // Takes the middle of the sorted times, index 1 for three runs, so one slow run on a noisy
  // machine does not shift the result. `runs` must be at least 1. Whatever `work` stores through
  // its captures is left from the last run.
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Reads one generated PDF in three ways: in the reader process, in this process and with
// pdftotext. The first two take the bytes from memory, while pdftotext needs the file written
// below.
void benchExtraction(const kesto::fixtures::TempDir& dir, int pageCount) {
  std::vector<kesto::fixtures::PdfPage> pages;
  for (int i = 1; i <= pageCount; ++i) pages.push_back(kesto::fixtures::statementPage(i));
  const std::string pdf = kesto::fixtures::buildPdf(pages);
  const auto path = dir / ("statement-" + std::to_string(pageCount) + ".pdf");
  const auto textPath = dir / "pdftotext-out.txt";
  kesto::fixtures::writeFile(path, pdf);

  std::size_t chars = 0;
  kesto::PdfReadResult read;
  // Kept in a variable so that the limits printed further down are the ones the reader ran under.
  const kesto::PdfReaderOptions options = kesto::defaultPdfReaderOptions();
  const double ours = medianMs(3, [&] {
    read = kesto::readPdfTextInChild(pdf, options);
    chars = read.text.size();
  });
  const double inProcess = medianMs(3, [&] { (void)kesto::extractPdfText(pdf).size(); });
  // Holds the exit status of the last pdftotext run and decides below whether there is a reference
  // to compare with.
  int status = 0;
  const double reference = medianMs(3, [&] {
    status = kesto::fixtures::runProgram({"pdftotext", "-raw", path.string(), textPath.string()});
  });
  std::printf("%5d pages (%zu KB, %zu chars of text)\n", pageCount, pdf.size() / 1024, chars);
  // Pages per second from milliseconds: 200 pages in 400 ms are 500 pages/s.
  std::printf("  reader process   %8.1f ms  %8.0f pages/s\n", ours, pageCount * 1000.0 / ours);
  std::printf("  in this process  %8.1f ms  %8.0f pages/s (the reader's body, for comparison)\n",
              inProcess, pageCount * 1000.0 / inProcess);
  // The CPU limit such a statement gets, beside what its reader used.
  const auto& limits = options.limits;
  // The allowance grows with the page count until it reaches the cap. The type is spelled out
  // because std::min needs both arguments to have one type, and the durations may differ in
  // theirs.
  const auto budget = std::min<std::chrono::milliseconds>(
      limits.cpuCap, limits.cpuBase + limits.cpuPerPage * pageCount);
  // The CPU time is counted in microseconds, hence the division to show milliseconds; the limit is
  // cut down to whole seconds.
  std::printf("  reader CPU time  %8.1f ms of a %lld s limit\n", read.cpuTime.count() / 1000.0,
              static_cast<long long>(budget.count() / 1000));
  // Any non-zero status is taken as no reference. The figure is still printed, but without a
  // ratio, and the return skips the lines that would use the meaningless time.
  if (status != 0) {
    std::printf("  pdftotext -raw   not available (install poppler-utils)\n");
    std::printf(
        "FIGURE\tPDF text (reader process), %d pages\t%.0f\tpages/s\tpdftotext -raw not "
        "available\n",
        pageCount, pageCount * 1000.0 / ours);
    return;
  }
  std::printf("  pdftotext -raw   %8.1f ms  %8.0f pages/s\n", reference,
              pageCount * 1000.0 / reference);
  // Below 1 means the reader process was the faster of the two.
  std::printf("  ratio reader process / pdftotext: %.2f (target at most 1.5)\n", ours / reference);
  // Tab-separated line for scripts/bench: figure, value, unit, reference.
  std::printf(
      "FIGURE\tPDF text (reader process), %d pages\t%.0f\tpages/s\tpdftotext -raw %.0f pages/s; "
      "time ratio "
      "%.2f, target at most 1.5\n",
      pageCount, pageCount * 1000.0 / ours, pageCount * 1000.0 / reference, ours / reference);
}

// About 1 MB of statement text with personal data sprinkled through it.
std::string statementText() {
  std::string text;
  int page = 1;
  // Whole pages are added until the size is reached, so the text ends slightly above 1,000,000
  // bytes.
  while (text.size() < 1'000'000) {
    std::string line;
    // The lines of a page are joined with spaces, so a newline in the result only ever separates
    // two pages.
    for (const std::string& l : kesto::fixtures::statementPage(page).lines) line += l + " ";
    // Added to every page, so the redaction finds matches through the whole text and not just at
    // its start.
    line +=
        "Cardholder: Jane Quinn Public Account: 1234-5678-9012 SSN 123-45-6789 "
        "Card 4111 1111 1111 1234 Mail to 123 Main Street, Springfield, IL 62701";
    text += (page > 1 ? "\n" : "") + line;
    ++page;
  }
  return text;
}

// Prints a readable line and a tab-separated one for the same measurement. The sizes before and
// after give a quick sign of how much was replaced.
void benchRedaction(const char* name, const std::string& text, const char* reference = "-") {
  std::size_t outSize = 0;
  const double ms = medianMs(3, [&] { outSize = kesto::redactPersonalData(text).size(); });
  // Megabytes are decimal here: 1,000,000 bytes in 40 ms are 25.0 MB/s.
  std::printf("  %-34s %8.1f ms  %7.1f MB/s  (%zu -> %zu bytes)\n", name, ms,
              text.size() / 1e6 / (ms / 1000.0), text.size(), outSize);
  std::printf("FIGURE\tredaction, %s\t%.1f\tms\t%s\n", name, ms, reference);
}

}  // namespace

int main() {
  // Has to come before the first extraction, which starts this executable as its reader process.
  kesto::setPdfReaderExecutable(KESTO_READER_EXECUTABLE);
  // Drops log lines, which would otherwise mix with the figures.
  kesto::log::setSink([](const std::string&) {});
  kesto::fixtures::TempDir dir;

  std::printf("PDF text extraction\n");
  // Two sizes, five times apart, show whether the pages per second hold up as a statement grows.
  benchExtraction(dir, 200);
  benchExtraction(dir, 1000);

  std::printf("\nRedaction (target: 1 MB in under 50 ms)\n");
  const std::string statement = statementText();
  benchRedaction("1 MB statement text", statement, "< 50 ms");
  // Uses the same text as the redaction above, so the two times can be set side by side.
  const double selection =
      medianMs(3, [&] { (void)kesto::selectStatementPages(statement).text.size(); });
  std::printf("  %-34s %8.1f ms\n", "page selection, same text", selection);
  std::printf("FIGURE\tpage selection, 1 MB statement text\t%.1f\tms\t-\n", selection);

  std::printf(
      "\nRedaction, adversarial inputs (1 MB each unless said; target: each under 50 ms)\n");
  // These inputs look for cost that grows with the square of the length. A search that restarts at
  // each character and runs on to the end of a million-character run would take about 10^12 steps,
  // while a linear one stays near the time for ordinary text.
  benchRedaction("run of digits", std::string(1'000'000, '7'), "< 50 ms");
  // One unbroken gap with text on both sides, so a search that crosses spaces has the whole run to
  // go through.
  benchRedaction("run of spaces", "1 a" + std::string(1'000'000, ' ') + "end.", "< 50 ms");
  // A single label followed by words that never stop looking like parts of a name, so the end of
  // the name is never marked.
  std::string words = "Cardholder:";
  while (words.size() < 1'000'000) words += " Abcdef";
  benchRedaction("capitalised words after a label", words, "< 50 ms");
  std::string groups;
  while (groups.size() < 1'000'000) groups += "12 34 ";
  benchRedaction("two-digit groups", groups, "< 50 ms");
  // Each piece is 306 characters long, so the text holds about 3,270 separate gaps instead of one
  // huge one.
  std::string gaps;
  while (gaps.size() < 1'000'000) gaps += "1 a" + std::string(300, ' ') + "x. ";
  benchRedaction("digits before 300-space gaps", gaps, "< 50 ms");
  // The label comes 125,000 times with no number after it, so each one starts a search that finds
  // nothing.
  std::string labels;
  while (labels.size() < 1'000'000) labels += "account ";
  benchRedaction("labels without numbers", labels, "< 50 ms");
  std::string phones;
  while (phones.size() < 1'000'000) phones += "Tel: +1 2 ";
  benchRedaction("phone labels and short digit groups", phones, "< 50 ms");
  std::string names;
  while (names.size() < 1'000'000) names += "Name: Abc De. Fgh ";
  benchRedaction("labelled names, each different in case", names, "< 50 ms");
  // Each group has the shape of an IBAN but fails the checksum, so the check is paid for each
  // candidate without a match to show for it.
  std::string ibans;
  while (ibans.size() < 1'000'000) ibans += "GB83 WEST 1234 5698 7654 32 ";
  benchRedaction("IBANs with wrong check digits", ibans, "< 50 ms");
  // A label, a number and capitalised words begin like an address, but no street type or city
  // follows to complete it.
  std::string streets;
  while (streets.size() < 1'000'000) streets += "Address: 12 Abc Def Ghi ";
  benchRedaction("address labels without an address", streets, "< 50 ms");
  return 0;
}
