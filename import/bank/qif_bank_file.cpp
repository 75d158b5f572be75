/*
 * Turns QIF text into a bank statement in two stages, with the choice of date order between them.
 * readQifFile walks the lines once with a small state machine and keeps dates and amounts as text,
 * together with the date orders that could fit. When more than one order fits, qifDateExamples
 * picks dates that show the difference, and qifStatement then parses the records in the order the
 * caller passes. The QifFile is the only state passed between the stages, so readQifFile has to
 * run first. Bad input ends in an Error, not in a partial result.
 */
#include "import/bank/qif_bank_file.h"

#include <algorithm>

#include "common/error.h"
#include "common/text.h"

namespace kesto {
namespace {

std::string lower(std::string_view text) {
  return toLowerCase(trimWhiteSpace(text));
}

// "!Type:Bank", "!Type:CCard"... The kinds of money account Kesto reads; investment and
// list sections are skipped.
std::optional<BankAccountKind> sectionKind(std::string_view header) {
  // Skips the six characters of "!Type:", so the caller must have checked that prefix first.
  // "!Type:CCard " gives "ccard" after trimming and lowering.
  const auto type = lower(header.substr(6));
  if (type == "bank" || type == "cash" || type == "oth a" || type == "oth l") {
    return BankAccountKind::Bank;
  }
  if (type == "ccard") return BankAccountKind::Card;
  return std::nullopt;
}

}  // namespace

QifFile readQifFile(std::string_view bytes) {
  const auto text = decodeBankText(bytes).text;
  if (trimWhiteSpace(text).empty()) throw Error("The file is empty.");
  QifFile file;
  bool inSection = false;
  bool sawSection = false;
  QifRecord current;
  bool open = false;
  int line = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view raw(text.data() + start, end - start);
    start = end + 1;
    ++line;
    // Windows line ends leave a '\r' after the split at '\n'; without this a blank line would not
    // count as empty.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.empty()) {
      if (end == text.size()) break;
      continue;
    }
    if (raw[0] == '!') {
      const auto header = lower(raw);
      if (header.rfind("!type:", 0) == 0) {
        const auto kind = sectionKind(raw);
        // Only the first money section is read: one file, one account.
        inSection = kind.has_value() && !sawSection;
        if (kind && !sawSection) {
          file.accountKind = *kind;
          sawSection = true;
        }
      } else if (header.rfind("!account", 0) != 0 && header.rfind("!option", 0) != 0 &&
                 header.rfind("!clear", 0) != 0) {
        inSection = false;
      }
      if (end == text.size()) break;
      continue;
    }
    if (!inSection) {
      if (end == text.size()) break;
      continue;
    }
    // The first line after a header or a '^' opens a record, so its line number is the one that
    // errors report. A lone '^' also opens one and then fails the date check below.
    if (!open) {
      current = QifRecord{};
      current.line = line;
      open = true;
    }
    const auto value = trimWhiteSpace(raw.substr(1));
    switch (raw[0]) {
      case 'D':
        current.date = value;
        break;
      case 'T':
      case 'U':
        // T and U can both carry the amount of one record. The first that is not empty wins, so
        // the second does not replace it.
        if (current.amount.empty()) current.amount = value;
        break;
      case 'P':
        current.payee = value;
        break;
      case 'M':
        current.memo = value;
        break;
      case 'N':
        current.number = value;
        break;
      case '^':
        if (current.date.empty()) {
          throw Error("Line " + std::to_string(current.line) +
                      " of the QIF file: the record has no date (D line).");
        }
        if (current.amount.empty()) {
          throw Error("Line " + std::to_string(current.line) +
                      " of the QIF file: the record has no amount (T line).");
        }
        // The move leaves current unspecified; clearing open makes the next line start from a
        // fresh QifRecord.
        file.records.push_back(std::move(current));
        open = false;
        break;
      default:
        break;  // categories, splits, addresses and cleared flags are not needed
    }
    if (end == text.size()) break;
  }
  if (!sawSection) {
    throw Error(
        "This QIF file holds no bank, cash or credit card account (no !Type:Bank or "
        "!Type:CCard section).");
  }
  // Leftover lines with neither date nor amount are dropped quietly; with either one, a real
  // transaction would be lost, so the file is refused.
  if (open && (!current.date.empty() || !current.amount.empty())) {
    throw Error("Line " + std::to_string(current.line) +
                " of the QIF file: the last record is cut off (no ^ line ends it).");
  }
  if (file.records.empty()) throw Error("The QIF file holds no transactions.");
  std::vector<std::string> dates;
  dates.reserve(file.records.size());
  for (const auto& record : file.records) dates.push_back(record.date);
  file.dateOrders = possibleDateOrders(dates);
  return file;
}

std::vector<std::string> qifDateExamples(const QifFile& file, std::size_t count) {
  std::vector<std::string> examples;
  if (file.dateOrders.size() < 2) return examples;
  for (const auto& record : file.records) {
    // Compares the first two possible orders. With day-first and month-first, 05/05/2024 reads the
    // same and is passed over, while 03/04/2024 differs and is kept once.
    if (parseBankDate(record.date, file.dateOrders[0]) ==
        parseBankDate(record.date, file.dateOrders[1])) {
      continue;
    }
    if (std::find(examples.begin(), examples.end(), record.date) != examples.end()) continue;
    examples.push_back(record.date);
    if (examples.size() == count) break;
  }
  return examples;
}

BankStatement qifStatement(const QifFile& file, DateOrder order) {
  BankStatement statement;
  statement.format = BankFileFormat::Qif;
  statement.accountKind = file.accountKind;
  for (const auto& record : file.records) {
    const auto date = parseBankDate(record.date, order);
    if (!date) {
      throw Error("Line " + std::to_string(record.line) + " of the QIF file: \"" + record.date +
                  "\" is not a date in the " + std::string(dateOrderName(order)) + " order.");
    }
    // QIF writes amounts with a point and commas for thousands.
    const auto amount = parseBankAmount(record.amount, DecimalStyle::Point);
    if (!amount) {
      throw Error("Line " + std::to_string(record.line) + " of the QIF file: the amount \"" +
                  record.amount + "\" is not a number.");
    }
    BankRow row;
    row.date = *date;
    // A record without a payee shows its memo as the payee, and the memo is then left empty so the
    // text does not appear twice.
    row.payee = record.payee.empty() ? record.memo : record.payee;
    row.memo = record.payee.empty() ? std::string() : record.memo;
    row.amount = *amount;
    statement.rows.push_back(std::move(row));
  }
  // Records need not be in date order, so the period comes from the smallest and largest dates.
  // Both iterators are dereferenced, which needs at least one row; readQifFile ensures that by
  // refusing a file without records.
  const auto [first, last] =
      std::minmax_element(statement.rows.begin(), statement.rows.end(),
                          [](const BankRow& a, const BankRow& b) { return a.date < b.date; });
  statement.periodStart = first->date;
  statement.periodEnd = last->date;
  return statement;
}

}  // namespace kesto
