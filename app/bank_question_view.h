#pragma once

#include <optional>

#include "app/contract/import.h"
#include "import/bank/bank_file_reading.h"

namespace kesto {

// The page's view of a bank file's open question: the first records of a CSV file with the
// guessed mapping, or a QIF file's date orders with examples.
contract::BankFileQuestion bankQuestionView(const BankFileReading& reading);

contract::CsvColumnMapping csvColumnMappingView(const CsvMapping& mapping);
// Throws kesto::Error naming the field that is out of range (a column the file lacks, an
// unknown date order).
CsvMapping csvMappingOf(const contract::CsvColumnMapping& view, int columnCount,
                        std::size_t recordCount);

}  // namespace kesto
