// The tests read PDFs through the reader mode of the Kesto executable built with them, as the
// app does through its own.
#include "import/pdf_reader_process.h"

namespace {

const bool kReaderSet = [] {
  kesto::setPdfReaderExecutable(KESTO_READER_EXECUTABLE);
  return true;
}();

}  // namespace
