#pragma once

#include <string_view>
#include <vector>

#include "import/parsed_statement.h"

namespace kesto {

// The amounts printed on each kept page of a statement's text (pages are the lines of the
// text; `keptPageNumbers` are those the page selection kept, counting from 1). An amount is a
// number with exactly two decimals, "1,234.56" or "1234.56", read without its sign. Pages without
// any amount are left out.
std::vector<PageAmounts> printedPageAmounts(std::string_view rawText,
                                            const std::vector<int>& keptPageNumbers);

}  // namespace kesto
