#pragma once

#include <cstdint>

#include "storage/database.h"

namespace kesto {

// Recomputes the normalized merchant key of every manually entered transaction and writes
// it where it differs from the stored one (only that column). Runs at schema set-up so that
// keys typed under older normalization rules match the current ones. Returns the number of
// rows changed. Throws kesto::Error; nothing is changed then.
int64_t renormalizeManualMerchants(Database& db);

}  // namespace kesto
