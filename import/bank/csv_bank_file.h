#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/bank/bank_statement.h"
#include "import/bank/bank_text.h"

namespace kesto {

// A bank's CSV export read into cells: its encoding and delimiter found, decoded to UTF-8.
struct CsvTable {
  std::string encoding;
  char delimiter = ',';
  std::vector<std::vector<std::string>> records;
  std::vector<int> lines;  // the file line each record ends on, 1-based
  int columnCount = 0;     // the count most records have
};

// Reads the file. Throws kesto::Error with the reason when it is not a table: empty, or no
// delimiter gives most lines the same number of cells.
CsvTable readCsvTable(std::string_view bytes);

// Which column holds what; -1 for none. Either `amount`, or `debit` and/or `credit`.
struct CsvMapping {
  int headerRecord = -1;  // the record holding the column names; -1 when there is none
  int date = -1;
  int description = -1;
  int memo = -1;
  int amount = -1;
  int debit = -1;
  int credit = -1;
  int balance = -1;
  int currency = -1;
  DateOrder dateOrder = DateOrder::YearMonthDay;
  DecimalStyle decimal = DecimalStyle::Point;

  bool operator==(const CsvMapping&) const = default;
};

// The mapping read from the column names and the cells. `certain` is true only when the
// header names every column needed, the dates have one possible order and every row
// reads: then no question is needed.
struct CsvGuess {
  CsvMapping mapping;
  bool certain = false;
  std::vector<DateOrder> dateOrders;  // the orders every date reads in
  // The rows under the mapping, read while judging it: set when `certain`.
  std::optional<BankStatement> statement;
  // Why a mapping the column names gave in full does not read (a row's date or amount): the
  // file is at fault, not the mapping.
  std::string rowProblem;
};
CsvGuess guessCsvMapping(const CsvTable& table);

// What identifies a bank's layout: the column names (lower-cased, trimmed) and the
// delimiter, or the column count for a file without names.
std::string csvLayoutKey(const CsvTable& table, const CsvMapping& mapping);

// The rows under the mapping. Throws kesto::Error naming the file line and showing the row
// whose date or amount does not read, or the mapping's fault.
BankStatement readCsvStatement(const CsvTable& table, const CsvMapping& mapping);

}  // namespace kesto
