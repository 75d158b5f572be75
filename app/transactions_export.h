#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "categorization/default_categories.h"
#include "storage/statement_store.h"
#include "storage/transaction_store.h"

namespace kesto {

inline constexpr std::string_view transactionsCsvHeader =
    "Date,Merchant,Description,Category,Amount,Account,Tags,Notes";

// A field as written: quoted (inner quotes doubled) when it holds a comma, a double quote,
// a line feed or a carriage return.
std::string csvField(std::string_view value);
// The shortest decimal text that reads back as the same number: -12.5, 1200, 0.1.
std::string shortestDecimal(double value);

// The header and one line per transaction in the given order, joined with CRLF and no line
// break after the last line.
std::string transactionsCsv(const std::vector<const Transaction*>& rows,
                            const std::vector<Category>& categories,
                            const std::vector<Statement>& statements,
                            const std::map<std::string, std::string>& accountNames);

}  // namespace kesto
