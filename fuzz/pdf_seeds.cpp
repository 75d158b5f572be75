// Writes the seed PDFs of fuzz_pdf_text into the folder given: real documents made by the
// tests' PDF builder, small enough for the fuzzer to mutate quickly.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/pdf_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  using kesto::fixtures::PdfPage;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  namespace fx = kesto::fixtures;
  fx::writeFile(folder / "statement.pdf", fx::buildPdf({fx::statementPage(1)}));
  fx::writeFile(
      folder / "two_pages.pdf",
      fx::buildPdf({PdfPage{{"CORNER GROCER  -42.17", "ﬁnance ﬂow"}, false}, PdfPage{{}, true}}));
  fx::writeFile(folder / "picture_only.pdf", fx::buildPdf({PdfPage{{}, true}}));
  return 0;
}
