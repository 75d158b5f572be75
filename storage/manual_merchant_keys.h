#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "storage/database.h"

namespace kesto {

// Derives the normalized key stored beside each merchant name. The rule belongs to
// categorization; storage is handed it so that it can refresh stored keys without depending
// on the layer above.
using MerchantKeyFunction = std::function<std::string(std::string_view)>;

// Recomputes the normalized merchant key of every manually entered transaction and writes
// it where it differs from the stored one (only that column). Runs at schema set-up so that
// keys typed under older normalization rules match the current ones. Returns the number of
// rows changed. Throws kesto::Error; nothing is changed then.
int64_t renormalizeManualMerchants(Database& db, const MerchantKeyFunction& merchantKey);

}  // namespace kesto
