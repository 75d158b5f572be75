/*
 * Turns the bytes of a bank file into statements, or into an open question where the file alone is
 * ambiguous. readBankFile checks the size, detects the format and passes the bytes to that
 * format's reader. A QIF file with several possible date orders, or a CSV file without a certain
 * mapping, comes back with its parsed content and no statements. The same reading then goes to
 * answerDateOrder or answerCsvMapping, which build the statement from that kept content.
 */
#include "import/bank/bank_file_reading.h"

#include "common/error.h"
#include "import/bank/bank_file_format.h"
#include "import/bank/camt_bank_file.h"
#include "import/bank/ofx_bank_file.h"

namespace kesto {

BankFileReading readBankFile(std::string_view bytes, const RememberedCsvMapping& remembered) {
  if (bytes.size() > kMaxBankFileBytes) {
    throw Error("The file is larger than 100 MB; Kesto reads bank files up to 100 MB.");
  }
  const auto format = detectBankFileFormat(bytes);
  // A blank file is also one of no detected format, so this test must come before the one on
  // format to give the clearer message.
  if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    throw Error("The file is empty.");
  }
  if (!format) throw Error("This file is not a bank statement file Kesto can read.");
  BankFileReading reading;
  reading.format = *format;
  switch (*format) {
    case BankFileFormat::Ofx:
      reading.statements = readOfxStatements(bytes);
      break;
    case BankFileFormat::Camt053:
      reading.statements = readCamt053Statements(bytes);
      break;
    case BankFileFormat::Qif: {
      auto file = readQifFile(bytes);
      if (file.dateOrders.size() == 1) {
        reading.statements.push_back(qifStatement(file, file.dateOrders.front()));
      } else if (file.dateOrders.empty()) {
        throw Error("The QIF file's dates do not read as dates in any order (first: \"" +
                    file.records.front().date + "\" on line " +
                    std::to_string(file.records.front().line) + ").");
      } else {
        // The examples are taken before the next line moves the file away.
        reading.dateExamples = qifDateExamples(file);
        reading.qif = std::move(file);
      }
      break;
    }
    case BankFileFormat::Csv: {
      auto table = readCsvTable(bytes);
      auto guess = guessCsvMapping(table);
      reading.csvLayout = csvLayoutKey(table, guess.mapping);
      // An empty function is allowed and means that no mapping is remembered.
      auto known = remembered ? remembered(reading.csvLayout) : std::nullopt;
      if (known) {
        // A bank that changed its file under the same column names gets the question again,
        // with the remembered answer chosen.
        try {
          reading.statements.push_back(readCsvStatement(table, *known));
          // Leaves the switch, so a remembered mapping that reads the file bypasses the guess,
          // even a certain one.
          break;
        } catch (const Error&) {
          guess.mapping = *known;
          guess.statement.reset();
          guess.certain = false;
        }
      }
      // Named columns that do not read: the file's row is at fault, and no mapping mends it.
      if (!known && !guess.rowProblem.empty()) throw Error(guess.rowProblem);
      if (guess.certain && guess.statement) {
        reading.statements.push_back(std::move(*guess.statement));
      } else {
        reading.csvGuess = std::move(guess);
        reading.csvTable = std::move(table);
      }
      break;
    }
  }
  return reading;
}

std::vector<BankStatement> answerCsvMapping(const BankFileReading& reading,
                                            const CsvMapping& mapping) {
  if (!reading.csvTable) throw Error("This file asks no question about its columns.");
  return {readCsvStatement(*reading.csvTable, mapping)};
}

std::vector<BankStatement> answerDateOrder(const BankFileReading& reading, DateOrder order) {
  if (!reading.qif) throw Error("This file asks no question about its dates.");
  return {qifStatement(*reading.qif, order)};
}

}  // namespace kesto
