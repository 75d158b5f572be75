// Text extraction on mutated PDFs: any bytes give text or one of the two extraction errors,
// never a crash. The PDF reader itself is not instrumented; a crash inside it is reported,
// not hidden.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/error.h"
#include "fuzz/fuzz_support.h"
#include "import/pdf_text.h"

using kesto::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::silenceLog();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    const std::string text = kesto::extractPdfText(bytes);
    kesto::isImageOnlyText(text);
  } catch (const kesto::Error& e) {
    const std::string what = e.what();
    check(what == kesto::kPdfReadError || what == kesto::kPdfPasswordError);
  }
  return 0;
}
