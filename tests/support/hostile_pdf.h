#pragma once

#include <cstddef>
#include <string>

namespace kesto::fixtures {

// One page whose content draws form XObject 0; each of `forms` forms draws every other one
// `repeats` times and shows a line of text. The library refuses only a form drawing itself,
// so the drawing fans out without end while the page's text grows: a few KB that keep a
// reader busy (and growing) for hours.
std::string nestedFormsPdf(int forms = 6, int repeats = 8);

// One page showing one run of `characters` letters, compressed to a few KB: little input
// that needs far more memory to read than it takes.
std::string longTextRunPdf(std::size_t characters);

// One page whose content is `operators` unknown operators: the library reports each one.
std::string manyReaderErrorsPdf(int operators);

}  // namespace kesto::fixtures
