#pragma once

namespace kesto {

// True when the program was started as the PDF reader process (kPdfReaderModeFlag first).
bool isPdfReaderMode(int argc, char** argv);

// The body of the reader process: reads the PDF from standard input, enters the sandbox,
// and answers in the frames of pdf_reader_protocol.h. Returns the exit code.
int runPdfReaderMode(int argc, char** argv);

}  // namespace kesto
