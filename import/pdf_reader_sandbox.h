#pragma once

namespace kesto {

// Confines the calling process, for the rest of its life, to reading: it can no longer
// create sockets, open files for writing or creating, change the file system, start programs
// or signal other processes (each is refused with an error, not a kill, so the PDF library
// reports a failure instead of dying). Installed by the reader process after it has read its
// input. Uses a seccomp filter; throws kesto::Error when the kernel refuses it.
void enterPdfReaderSandbox();

}  // namespace kesto
