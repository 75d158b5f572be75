/*
 * Translates between the bank-file reader's types and the contract types the page exchanges. One
 * direction turns a reading into a question: shortened sample records with the guessed mapping for
 * CSV, or date orders with examples for QIF. The other turns the page's mapping back into a
 * CsvMapping, checking its indexes and names before they are used. The two mapping functions
 * mirror each other, so a field or name added to one needs its counterpart in the other.
 */
#include "app/bank_question_view.h"

#include "common/error.h"
#include "common/text.h"

namespace kesto {
namespace {

// Enough of the file to recognise its columns; long cells are cut for the dialog only.
constexpr std::size_t kShownRecords = 8;
constexpr std::size_t kShownCellCharacters = 80;

std::string shownCell(const std::string& cell) {
  if (cell.size() <= kShownCellCharacters) return cell;
  // The cut counts bytes and can fall inside a multi-byte character, so the piece goes through
  // toValidUtf8 before the ellipsis is added.
  return toValidUtf8(cell.substr(0, kShownCellCharacters)) + "\u2026";
}

// Accepts -1, which names no column, besides the indexes 0 to columnCount - 1. The message counts
// from 1: with 5 columns, index 5 is refused as column 6.
int columnOf(int64_t value, const char* field, int columnCount) {
  if (value < -1 || value >= columnCount) {
    throw Error(std::string("The file has no column ") + std::to_string(value + 1) + " for the " +
                field + ".");
  }
  return static_cast<int>(value);
}

}  // namespace

contract::CsvColumnMapping csvColumnMappingView(const CsvMapping& m) {
  // The values are matched to the members by position, so a change in the member order of
  // CsvColumnMapping must be followed here.
  return {m.headerRecord,
          m.date,
          m.description,
          m.memo,
          m.amount,
          m.debit,
          m.credit,
          m.balance,
          m.currency,
          std::string(dateOrderName(m.dateOrder)),
          m.decimal == DecimalStyle::Comma ? "comma" : "point"};
}

CsvMapping csvMappingOf(const contract::CsvColumnMapping& view, int columnCount,
                        std::size_t recordCount) {
  CsvMapping m;
  // The cast keeps the comparison signed; against an unsigned count, -1 would become a huge number
  // and be refused. With 10 records, -1 to 9 pass and 10 is reported as row 11.
  if (view.headerRecord < -1 || view.headerRecord >= static_cast<int64_t>(recordCount)) {
    throw Error("The file has no row " + std::to_string(view.headerRecord + 1) +
                " to take the column names from.");
  }
  m.headerRecord = static_cast<int>(view.headerRecord);
  m.date = columnOf(view.date, "dates", columnCount);
  m.description = columnOf(view.description, "descriptions", columnCount);
  m.memo = columnOf(view.memo, "notes", columnCount);
  m.amount = columnOf(view.amount, "amounts", columnCount);
  m.debit = columnOf(view.debit, "debits", columnCount);
  m.credit = columnOf(view.credit, "credits", columnCount);
  m.balance = columnOf(view.balance, "balances", columnCount);
  m.currency = columnOf(view.currency, "currencies", columnCount);
  const auto order = dateOrderFromName(view.dateOrder);
  if (!order) throw Error("\"" + view.dateOrder + "\" is not a date format Kesto knows.");
  m.dateOrder = *order;
  // Checked before the choice below, which would otherwise read any unknown name as a point.
  if (view.decimal != "point" && view.decimal != "comma") {
    throw Error("\"" + view.decimal + "\" is not a decimal mark Kesto knows.");
  }
  m.decimal = view.decimal == "comma" ? DecimalStyle::Comma : DecimalStyle::Point;
  return m;
}

contract::BankFileQuestion bankQuestionView(const BankFileReading& reading) {
  contract::BankFileQuestion view;
  view.fileType = std::string(bankFileFormatName(reading.format));
  // The column question needs both the table and a guess. A reading with neither these nor a QIF
  // part keeps the default kind and is offered all date orders.
  if (reading.csvTable && reading.csvGuess) {
    view.kind = contract::BankQuestionKind::Columns;
    const CsvTable& table = *reading.csvTable;
    view.columnCount = table.columnCount;
    for (std::size_t i = 0; i < table.records.size() && i < kShownRecords; ++i) {
      std::vector<std::string> cells;
      for (const std::string& cell : table.records[i]) cells.push_back(shownCell(cell));
      view.records.push_back(std::move(cells));
    }
    view.guess = csvColumnMappingView(reading.csvGuess->mapping);
    for (const DateOrder order : reading.csvGuess->dateOrders) {
      view.dateOrders.emplace_back(dateOrderName(order));
    }
  } else if (reading.qif) {
    view.kind = contract::BankQuestionKind::DateOrder;
    for (const DateOrder order : reading.qif->dateOrders) {
      view.dateOrders.emplace_back(dateOrderName(order));
    }
    view.dateExamples = reading.dateExamples;
  }
  // No order reads every date (a wrong date column, say): all are offered.
  if (view.dateOrders.empty()) {
    for (const auto order :
         {DateOrder::YearMonthDay, DateOrder::DayMonthYear, DateOrder::MonthDayYear}) {
      view.dateOrders.emplace_back(dateOrderName(order));
    }
  }
  return view;
}

}  // namespace kesto
