/*
 * Builds PDFs in memory that are well-formed as files but costly or noisy to read. Each public
 * function prepares page content, has onePage wrap it in the five basic objects, and passes the
 * list to pdfOf, which numbers the objects by position. References such as "5 0 R" are written by
 * hand, so the order of the list must not change.
 */
#include "tests/support/hostile_pdf.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace kesto::fixtures {
namespace {

// /Length counts the data alone, without the line breaks around it.
std::string stream(const std::string& dictionary, const std::string& data) {
  return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A PDF of the given objects (numbered from 1, the first the catalog) with a correct
// cross-reference table.
std::string pdfOf(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char entry[32];
    // A cross-reference entry must be exactly 20 bytes, which is why a space stands before the
    // line break: 10 digits, a space, 5 digits, a space, the letter, then those two.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Catalog, pages, one page with the given resources and content, a font: objects 1 to 5.
std::vector<std::string> onePage(const std::string& resources, const std::string& content) {
  return {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 "
          "R >> " +
              resources + " >> /Contents 5 0 R >>",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", stream("", content)};
}

}  // namespace

// Every form draws each other form repeats times, so drawing runs in cycles and multiplies. With 3
// forms and 2 repeats, a form makes 4 calls, which lead to 16 and then 64 unless the reader sets a
// limit. forms must be at least 1, because the page draws /X0.
std::string nestedFormsPdf(int forms, int repeats) {
  std::string names;
  for (int i = 0; i < forms; ++i) {
    // Objects 1 to 5 come from onePage, so form 0 is object 6; the loop below appends the forms in
    // this same order.
    names += "/X" + std::to_string(i) + " " + std::to_string(6 + i) + " 0 R ";
  }
  const std::string resources = "/XObject << " + names + ">>";
  std::vector<std::string> objects =
      onePage(resources, "BT /F1 12 Tf 72 720 Td (Start) Tj ET /X0 Do");
  for (int i = 0; i < forms; ++i) {
    std::string content = "BT /F1 12 Tf 72 700 Td (Form " + std::to_string(i) + " text) Tj ET";
    for (int other = 0; other < forms; ++other) {
      if (other == i) continue;
      for (int r = 0; r < repeats; ++r) content += " /X" + std::to_string(other) + " Do";
    }
    objects.push_back(stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> " +
            resources + " >>",
        content));
  }
  return pdfOf(objects);
}

std::string longTextRunPdf(std::size_t characters) {
  const std::string content = "BT /F1 12 Tf 72 720 Td (" + std::string(characters, 'A') + ") Tj ET";
  // Holds the buffer's capacity going in; compress2 replaces it with the bytes written, to which
  // packed is then cut.
  uLongf size = compressBound(content.size());
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(content.data()), content.size(), 9) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  packed.resize(size);
  std::vector<std::string> objects = onePage("", "");
  // Index 4 is object 5, the page's content stream.
  objects[4] = stream("/Filter /FlateDecode", packed);
  return pdfOf(objects);
}

std::string manyReaderErrorsPdf(int operators) {
  std::string content = "BT /F1 12 Tf 72 720 Td (Statement text) Tj ET";
  // "zq" is no PDF operator, so a reader meets one unknown operator per round, after the text has
  // been drawn.
  for (int i = 0; i < operators; ++i) content += " zq";
  return pdfOf(onePage("", content));
}

}  // namespace kesto::fixtures
