#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kesto {

// One front-end file packed into the executable, stored gzip-compressed.
struct EmbeddedFile {
  std::string_view path;  // URL path, e.g. "/index.html"
  std::string_view mimeType;
  const char* gzipData;
  std::size_t gzipSize;
};

// The files of the built interface, sorted by path. Generated at build time.
const std::vector<EmbeddedFile>& embeddedFiles();

}  // namespace kesto
