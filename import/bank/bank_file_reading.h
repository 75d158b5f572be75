#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/bank/bank_statement.h"
#include "import/bank/csv_bank_file.h"
#include "import/bank/qif_bank_file.h"

namespace kesto {

// A bank file read as far as the file alone allows: its statements, or the question the
// user must answer first (which CSV column holds what; the order of day and month in a QIF
// file's dates).
struct BankFileReading {
  BankFileFormat format = BankFileFormat::Csv;
  std::vector<BankStatement> statements;  // empty while a question is open

  std::optional<CsvTable> csvTable;  // CSV: the cells, for the mapping dialog
  std::optional<CsvGuess> csvGuess;  // CSV: set when the mapping must be confirmed
  std::string csvLayout;             // CSV: the layout key the mapping is remembered by

  std::optional<QifFile> qif;             // QIF: set when the date order must be chosen
  std::vector<std::string> dateExamples;  // QIF: dates that read differently in each order

  bool needsAnswer() const { return statements.empty(); }
};

// The mapping remembered for a CSV layout key, if any.
using RememberedCsvMapping = std::function<std::optional<CsvMapping>(const std::string& layout)>;

// Reads a bank file of any format Kesto knows. A CSV file whose layout has a remembered
// mapping uses it; otherwise a certain guess is used. Throws kesto::Error with a clear
// message for a file that is empty, too large, of no known format, or malformed (naming the
// line or element at fault).
BankFileReading readBankFile(std::string_view bytes, const RememberedCsvMapping& remembered);

// The answers to the open question: the statements they give. Throw kesto::Error naming the
// row that still does not read.
std::vector<BankStatement> answerCsvMapping(const BankFileReading& reading,
                                            const CsvMapping& mapping);
std::vector<BankStatement> answerDateOrder(const BankFileReading& reading, DateOrder order);

}  // namespace kesto
