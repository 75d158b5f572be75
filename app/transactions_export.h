#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "storage/default_categories.h"
#include "storage/statement_store.h"
#include "storage/transaction_table.h"

namespace kesto {

inline constexpr std::string_view transactionsCsvHeader =
    "Date,Merchant,Description,Category,Amount,Account,Tags,Notes";

// A field as written: quoted (inner quotes doubled) when it holds a comma, a double quote,
// a line feed or a carriage return.
std::string csvField(std::string_view value);
// A text as a spreadsheet must show it: one that starts with "=", "+", "-", "@", a tab or a
// carriage return gets a leading "'", so that it is never read as a formula.
std::string spreadsheetSafeText(std::string_view value);
// The shortest decimal text that reads back as the same number: -12.5, 1200, 0.1.
std::string shortestDecimal(double value);

// The header and one line per transaction at the given positions of the table, in that
// order, joined with CRLF and no line break after the last line. Text fields pass through
// `spreadsheetSafeText`; amounts stay plain numbers.
std::string transactionsCsv(const TransactionTable& table, const std::vector<uint32_t>& positions,
                            const std::vector<Category>& categories,
                            const std::vector<Statement>& statements,
                            const std::map<std::string, std::string>& accountNames);

}  // namespace kesto
