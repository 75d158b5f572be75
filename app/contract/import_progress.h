#pragma once

// How far the model has read a statement of the import queue, as the Import page shows it.

#include <cstdint>
#include <optional>
#include <string>

#include "app/contract/record.h"

namespace kesto::contract {

struct ImportProgress {
  std::string label;  // "Pages 41–60 of 200 · 1,204 rows"
  // For a statement sent in several parts: "About 48,000 tokens will be sent".
  std::optional<std::string> sizeLabel;
  int64_t rows = 0;
  int64_t pagesDone = 0;
  int64_t totalPages = 0;
};
KESTO_RECORD(ImportProgress, label, sizeLabel, rows, pagesDone, totalPages)

}  // namespace kesto::contract
