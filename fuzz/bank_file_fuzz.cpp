// Bank export files read offline: any bytes end as statements or as one kesto::Error, never
// a crash, a hang or another exception, and what is read is well formed: real dates, UTF-8
// texts, finite amounts, at most four characters of an account id.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "fuzz/fuzz_support.h"
#include "import/bank/bank_file_format.h"
#include "import/bank/bank_text.h"
#include "import/bank/camt_bank_file.h"
#include "import/bank/csv_bank_file.h"
#include "import/bank/ofx_bank_file.h"
#include "import/bank/qif_bank_file.h"

using kesto::fuzz::check;

namespace {

bool isDate(const std::string& text) {
  return kesto::parseBankDate(text, kesto::DateOrder::YearMonthDay) == text;
}

void checkStatement(const kesto::BankStatement& statement) {
  check(statement.accountLastFour.size() <= 4);
  check(statement.periodStart.empty() || isDate(statement.periodStart));
  check(statement.periodEnd.empty() || isDate(statement.periodEnd));
  for (const auto& row : statement.rows) {
    check(isDate(row.date));
    check(std::isfinite(row.amount));
    check(kesto::fuzz::isValidUtf8(row.payee) && kesto::fuzz::isValidUtf8(row.memo));
  }
}

void readAs(kesto::BankFileFormat format, std::string_view bytes) {
  using kesto::BankFileFormat;
  switch (format) {
    case BankFileFormat::Ofx:
      for (const auto& s : kesto::readOfxStatements(bytes)) checkStatement(s);
      break;
    case BankFileFormat::Camt053:
      for (const auto& s : kesto::readCamt053Statements(bytes)) checkStatement(s);
      break;
    case BankFileFormat::Qif: {
      const auto file = kesto::readQifFile(bytes);
      for (const auto order : file.dateOrders) checkStatement(kesto::qifStatement(file, order));
      break;
    }
    case BankFileFormat::Csv: {
      const auto table = kesto::readCsvTable(bytes);
      const auto guess = kesto::guessCsvMapping(table);
      checkStatement(kesto::readCsvStatement(table, guess.mapping));
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::silenceLog();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Every reader meets every input, not only the one detection picks.
  for (const auto format : {kesto::BankFileFormat::Csv, kesto::BankFileFormat::Ofx,
                            kesto::BankFileFormat::Qif, kesto::BankFileFormat::Camt053}) {
    try {
      readAs(format, bytes);
    } catch (const kesto::Error&) {
      // A clear message for a bad file is the expected outcome.
    }
  }
  (void)kesto::detectBankFileFormat(bytes);
  return 0;
}
