#pragma once

#include "app/contract/import_progress.h"
#include "import/group_extraction.h"

namespace kesto {

// The Import page's line for a statement the model is reading: "Pages 41–60 of 200 ·
// 1,204 rows" while calls run, "Pages read: 200 of 200 · 9,000 rows" between them; and, for
// a statement sent in several parts, "About 48,000 tokens will be sent".
contract::ImportProgress importProgressView(const ExtractionProgress& progress);

// "1,204": a count with its thousands grouped.
std::string groupedCount(int64_t count);

}  // namespace kesto
