/*
 * Makes PDFs for tests and runs outside programs on them. buildPdf draws pages into a string in
 * memory, and statementPage supplies the lines of one such page. encryptPdf goes through files
 * instead: it writes the bytes out, has runProgram start qpdf on them and reads the result back.
 * Failures in cairo or qpdf surface as exceptions, while runProgram itself reports them through
 * its return value.
 */
#include "tests/support/pdf_builder.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace kesto::fixtures {
namespace {

// In points, 72 to the inch: 8.5 by 11 inches.
constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;

// Cairo hands over the document in pieces, so each call appends; `closure` is buildPdf's output
// string.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string buildPdf(const std::vector<PdfPage>& pages) {
  std::string out;
  {
    // The surface writes into `out` until it is finished, so this block ends its life before `out`
    // is returned. The context is declared after it and is therefore released first.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_pdf_surface_create_for_stream(appendToString, &out, kPageWidth, kPageHeight),
        cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                          cairo_destroy);
    cairo_select_font_face(cr.get(), "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr.get(), 9);
    for (const PdfPage& page : pages) {
      if (page.drawRectangle) {
        cairo_set_source_rgb(cr.get(), 0.2, 0.3, 0.8);
        cairo_rectangle(cr.get(), 72, 72, 300, 200);
        cairo_fill(cr.get());
      }
      // Set again for each page, or text after a rectangle would be drawn in its blue.
      cairo_set_source_rgb(cr.get(), 0, 0, 0);
      // Baselines are 17 points apart with no page break: the 39 lines of a statementPage end at
      // 40 + 38 * 17 = 686, within the 792 of the page.
      double y = 40;
      for (const std::string& line : page.lines) {
        cairo_move_to(cr.get(), 36, y);
        cairo_show_text(cr.get(), line.c_str());
        y += 17;
      }
      cairo_show_page(cr.get());
    }
    // Finishing writes the rest of the document, so the status is checked only afterwards.
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error("cairo could not write the PDF");
  }
  return out;
}

PdfPage statementPage(int pageNumber) {
  PdfPage page;
  page.lines.push_back("Example Bank Statement Period 01/01/2024 - 01/31/2024 Page " +
                       std::to_string(pageNumber));
  page.lines.push_back("Transaction Date Description Amount Balance");
  for (int i = 0; i < 36; ++i) {
    // Stays within 1 to 28, always a valid January day.
    const int day = 1 + (i + pageNumber) % 28;
    std::ostringstream line;
    // For i = 0 on page 1: "01/02 GROCERY MARKET #1000 SPRINGFIELD -11.10 5000.00". Cents start at
    // 10, so they always have two digits.
    line << "01/" << (day < 10 ? "0" : "") << day << " GROCERY MARKET #" << (1000 + i * 7)
         << " SPRINGFIELD " << (i % 3 == 0 ? "-" : "") << (10 + (i * 37 + pageNumber) % 900) << "."
         << (10 + i % 89) << " " << (5000 + i * 13) << ".00";
    page.lines.push_back(line.str());
  }
  page.lines.push_back("Questions? Call the number on the back of your card.");
  return page;
}

int runProgram(const std::vector<std::string>& argv, const std::filesystem::path& stdoutPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = stdoutPath.empty() ? "/dev/null" : stdoutPath.string();
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // Looks the program up on the PATH and returns an error number instead of setting errno.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal may interrupt the wait; only other errors give up.
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string encryptPdf(const std::string& pdf, const std::string& userPassword,
                       const std::string& ownerPassword, const std::filesystem::path& workDir) {
  // Fixed names: calls sharing a `workDir` overwrite each other's files.
  const auto plain = workDir / "plain.pdf";
  const auto locked = workDir / "locked.pdf";
  writeFile(plain, pdf);
  const int status = runProgram({"qpdf", "--encrypt", userPassword, ownerPassword, "256", "--",
                                 plain.string(), locked.string()});
  if (status != 0) throw std::runtime_error("qpdf could not encrypt the PDF");
  return readFile(locked);
}

}  // namespace kesto::fixtures
