#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "import/bank/bank_statement.h"
#include "import/bank/bank_text.h"

namespace kesto {

// A QIF file's bank or card records before their dates are read, because the order of day
// and month may need the user: QIF has no rule for it.
struct QifRecord {
  int line = 0;  // where the record starts, 1-based
  std::string date;
  std::string amount;
  std::string payee;
  std::string memo;
  std::string number;
};
struct QifFile {
  BankAccountKind accountKind = BankAccountKind::Bank;
  std::vector<QifRecord> records;
  std::vector<DateOrder> dateOrders;  // the orders all its dates read in; 2+ = ask the user
};

// Reads the records of the first bank, cash or card section. Throws kesto::Error naming the
// line of a record without a date or amount, and for a file with no such section.
QifFile readQifFile(std::string_view bytes);

// A few of the file's dates that read differently in the possible orders, to show the user.
std::vector<std::string> qifDateExamples(const QifFile& file, std::size_t count = 3);

// The rows with the dates read in `order`. Throws kesto::Error naming the line of a date or
// amount that does not read.
BankStatement qifStatement(const QifFile& file, DateOrder order);

}  // namespace kesto
