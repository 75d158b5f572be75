#pragma once

#include <string_view>
#include <vector>

#include "import/bank/bank_statement.h"

namespace kesto {

// The bank and card statements of an OFX or QFX file, version 1 (SGML, whose value
// elements have no end tags) or 2 (XML). Throws kesto::Error naming the line and element of
// a file that is cut off or malformed, or one that holds no statement.
std::vector<BankStatement> readOfxStatements(std::string_view bytes);

}  // namespace kesto
