#pragma once

#include <optional>
#include <string_view>

#include "import/bank/bank_statement.h"

namespace kesto {

// Which bank file the bytes hold, judged by their content (a file named .csv that holds OFX
// is OFX). None for a PDF and for bytes that are no text.
std::optional<BankFileFormat> detectBankFileFormat(std::string_view bytes);

}  // namespace kesto
