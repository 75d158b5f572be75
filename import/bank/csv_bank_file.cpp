/*
 * Turns the text of a bank's CSV export into a table of cells, guesses which column plays which
 * role, and reads the rows into a BankStatement. readCsvTable comes first: it decodes the bytes,
 * tries several delimiters on a sample and parses the whole text with the best one.
 * guessCsvMapping then looks for a header and maps columns by name or, failing that, by content;
 * when the result leaves no question open it proves the mapping by running readCsvStatement. The
 * stages share the CsvTable, whose records and lines run in parallel, so that a row error can name
 * the file line.
 */
#include "import/bank/csv_bank_file.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>

#include "common/error.h"
#include "common/text.h"

namespace kesto {
namespace {

// Collects libcsv's callbacks into records.
struct Collector {
  // Entry i here belongs to entry i of `lines`; onRecord grows both together.
  std::vector<std::vector<std::string>> records;
  // Kept apart from the record index because a quoted cell may span several lines, and libcsv by
  // default reports no record for an empty line.
  std::vector<int> lines;
  std::vector<std::string> current;
  int line = 1;
  std::size_t limit = 0;  // stop after this many records; 0 = all

  // libcsv calls this once per finished cell, with `self` being the Collector passed to csv_parse.
  // A null pointer becomes an empty cell, so columns keep their positions.
  static void onField(void* data, std::size_t size, void* self) {
    auto* c = static_cast<Collector*>(self);
    c->current.emplace_back(data ? static_cast<const char*>(data) : "", data ? size : 0);
  }
  // Ends the record built up by onField and stamps it with the line parseWith is feeding at that
  // moment.
  static void onRecord(int, void* self) {
    auto* c = static_cast<Collector*>(self);
    c->records.push_back(std::move(c->current));
    c->lines.push_back(c->line);
    // A moved-from vector has no guaranteed content, so it is emptied before the next record's
    // cells arrive.
    c->current.clear();
  }
};

using Parser = std::unique_ptr<csv_parser, void (*)(csv_parser*)>;

// Splits the text with one delimiter. A maxRecords of 0 reads everything; otherwise reading stops
// at the first line start where that many records are complete, and an unfinished record is left
// out.
Collector parseWith(std::string_view text, char delimiter, std::size_t maxRecords) {
  auto* raw = new csv_parser;
  // Until csv_init succeeds there is nothing for csv_free to release, so the failure path deletes
  // the struct alone and the owning pointer is made afterwards.
  if (csv_init(raw, 0) != 0) {
    delete raw;
    throw Error("Could not start the CSV reader");
  }
  Parser parser(raw, [](csv_parser* p) {
    csv_free(p);
    delete p;
  });
  csv_set_delim(parser.get(), static_cast<unsigned char>(delimiter));
  Collector collector;
  // Fed a line at a time, so each record knows the line it ends on.
  std::size_t start = 0;
  while (start < text.size()) {
    if (maxRecords != 0 && collector.records.size() >= maxRecords) return collector;
    auto end = text.find('\n', start);
    // The newline stays in the chunk, because it is what makes libcsv finish the record while
    // `line` still names this line.
    end = end == std::string_view::npos ? text.size() : end + 1;
    csv_parse(parser.get(), text.data() + start, end - start, &Collector::onField,
              &Collector::onRecord, &collector);
    ++collector.line;
    start = end;
  }
  // The loop has stepped one past the last line. For "a\nb" the counter stands at 3 here and goes
  // back to 2, the line on which csv_fini reports "b", a last record without a newline.
  --collector.line;
  csv_fini(parser.get(), &Collector::onField, &Collector::onRecord, &collector);
  return collector;
}

// The cell count most records have, and how many have it.
std::pair<int, int> modalCount(const std::vector<std::vector<std::string>>& records) {
  // The map runs through cell counts in ascending order, and a tie goes to the wider shape: sizes
  // 1, 1, 4, 4 give {4, 2}. With no records the result is {0, 0}.
  std::map<int, int> counts;
  for (const auto& record : records) ++counts[static_cast<int>(record.size())];
  std::pair<int, int> best{0, 0};
  for (const auto& [count, times] : counts) {
    if (times > best.second || (times == best.second && count > best.first)) best = {count, times};
  }
  return best;
}

// A record without cells counts as blank too.
bool isBlank(const std::vector<std::string>& record) {
  return std::all_of(record.begin(), record.end(),
                     [](const std::string& cell) { return trimWhiteSpace(cell).empty(); });
}

// An unmapped column (-1) and a record too short for the column both give an empty string, so
// callers need no range check of their own.
std::string cellAt(const std::vector<std::string>& record, int column) {
  if (column < 0 || static_cast<std::size_t>(column) >= record.size()) return {};
  return trimWhiteSpace(record[static_cast<std::size_t>(column)]);
}

// One cell is enough of a date here if any order can read it; which order the file uses is settled
// later from the whole column.
bool looksLikeDate(const std::string& cell) {
  return !possibleDateOrders({cell}).empty();
}

// Both styles are tried because the file's own decimal style is not known until guessCsvMapping
// has collected the amounts.
bool looksLikeAmount(const std::string& cell) {
  return parseBankAmount(cell, DecimalStyle::Point) || parseBankAmount(cell, DecimalStyle::Comma);
}

// The first record of the table's shape with no date or amount in it: the column names.
int findHeader(const CsvTable& table) {
  for (std::size_t i = 0; i < table.records.size(); ++i) {
    const auto& record = table.records[i];
    // Titles or account details above the table usually have another cell count, so they are
    // passed over rather than taken for the header.
    if (static_cast<int>(record.size()) != table.columnCount || isBlank(record)) continue;
    const bool data = std::any_of(record.begin(), record.end(), [](const std::string& cell) {
      const auto text = trimWhiteSpace(cell);
      return !text.empty() && (looksLikeDate(text) || looksLikeAmount(text));
    });
    // The search ends at the first full-width record either way: if it holds data, the table has
    // no header and later records are not tried.
    return data ? -1 : static_cast<int>(i);
  }
  return -1;
}

// Column names banks use, in lower case; the first list that names a column wins, and
// within a role the earlier words are the better match.
struct Role {
  // Names the CsvMapping member that receives the column index, which lets mapByNames fill every
  // role with the same loop.
  int CsvMapping::*field;
  std::vector<std::string_view> names;
};

// The order of the roles matters, since a column taken by one is closed to those after it.
// "reference" stands under both description and memo: beside a "payee" column it is left for the
// memo, but with no better description it becomes the description.
const std::vector<Role>& roles() {
  static const std::vector<Role> table = {
      {&CsvMapping::debit,
       {"debit", "debits", "withdrawal", "withdrawals", "paid out", "money out", "debit amount",
        "soll", "belastung", "débit", "ausgang", "cargo", "af"}},
      {&CsvMapping::credit,
       {"credit", "credits", "deposit", "deposits", "paid in", "money in", "credit amount", "haben",
        "gutschrift", "crédit", "eingang", "abono", "bij"}},
      {&CsvMapping::balance, {"balance", "running balance", "saldo", "solde", "kontostand"}},
      {&CsvMapping::currency, {"currency", "ccy", "währung", "devise", "moneda", "valuta"}},
      {&CsvMapping::amount,
       {"amount", "transaction amount", "betrag", "umsatz", "montant", "importe", "bedrag", "value",
        "sum"}},
      {&CsvMapping::date,
       {"date", "transaction date", "booking date", "posting date", "posted date", "trans date",
        "buchungstag", "buchungsdatum", "datum", "fecha", "data", "date opération",
        "date operation", "value date", "valutadatum", "wertstellung"}},
      {&CsvMapping::description,
       {"description", "payee", "merchant", "name", "details", "transaction description",
        "narrative", "beguenstigter/zahlungspflichtiger", "empfänger", "auftraggeber",
        "beschreibung", "libellé", "libelle", "concepto", "descripción", "omschrijving", "naam",
        "transaction", "reference"}},
      {&CsvMapping::memo,
       {"memo", "notes", "verwendungszweck", "reference", "additional information"}},
  };
  return table;
}

// The role a column name plays, by exact name first, then by a name that starts with one
// of the role's words ("Amount (GBP)").
int rankOf(const std::string& name, const std::vector<std::string_view>& words) {
  // Expects a name already trimmed and in lower case. Lower ranks are better, and -1 means no
  // match.
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (name == words[i]) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The character after the word must not be a letter, so "amount (gbp)" matches "amount" but
    // "named" does not match "name".
    if (name.rfind(words[i], 0) == 0 && name.size() > words[i].size() &&
        !std::isalpha(static_cast<unsigned char>(name[words[i].size()]))) {
      // The offset of 100 exceeds the length of every word list, so any exact match beats any
      // prefix match: "amount" ranks 0, "amount (gbp)" 100.
      return 100 + static_cast<int>(i);
    }
  }
  return -1;
}

// Gives each role its best free column; a role without a match keeps the value it had in the
// mapping.
void mapByNames(const std::vector<std::string>& header, CsvMapping& mapping) {
  std::vector<bool> taken(header.size(), false);
  for (const auto& role : roles()) {
    int bestColumn = -1;
    int bestRank = 1 << 20;
    for (std::size_t c = 0; c < header.size(); ++c) {
      if (taken[c]) continue;
      const int rank = rankOf(toLowerCase(trimWhiteSpace(header[c])), role.names);
      // The strict comparison leaves the leftmost column in place when two rank the same.
      if (rank >= 0 && rank < bestRank) {
        bestRank = rank;
        bestColumn = static_cast<int>(c);
      }
    }
    if (bestColumn >= 0) {
      mapping.*role.field = bestColumn;
      taken[static_cast<std::size_t>(bestColumn)] = true;
    }
  }
}

// Collects one column from record `from` on for the guessing steps. Records of another width, such
// as notes or totals, are dropped so that they cannot spoil the judgement of a column.
std::vector<std::string> columnCells(const CsvTable& table, int from, int column) {
  std::vector<std::string> cells;
  for (std::size_t i = static_cast<std::size_t>(from); i < table.records.size(); ++i) {
    if (static_cast<int>(table.records[i].size()) != table.columnCount) continue;
    cells.push_back(cellAt(table.records[i], column));
  }
  return cells;
}

// Without names: the first column of dates, the first column of amounts after it, and the
// column with the longest texts.
void mapByContent(const CsvTable& table, int from, CsvMapping& mapping) {
  std::size_t longest = 0;
  for (int c = 0; c < table.columnCount; ++c) {
    const auto cells = columnCells(table, from, c);
    const auto filled =
        std::count_if(cells.begin(), cells.end(), [](const std::string& s) { return !s.empty(); });
    // Empty cells pass both tests below, so a column with nothing in it would otherwise be taken
    // for the dates.
    if (filled == 0) continue;
    const bool dates = std::all_of(cells.begin(), cells.end(), [](const std::string& s) {
      return s.empty() || looksLikeDate(s);
    });
    const bool amounts = std::all_of(cells.begin(), cells.end(), [](const std::string& s) {
      return s.empty() || looksLikeAmount(s);
    });
    // Dates are tested first because a compact date may also read as a number. The date and the
    // amount are each the leftmost column that fits, and a further column of dates gets no role.
    if (dates && mapping.date < 0) {
      mapping.date = c;
    } else if (amounts && !dates && mapping.amount < 0) {
      mapping.amount = c;
    } else if (!dates && !amounts) {
      std::size_t length = 0;
      // Lengths are summed over all rows, so the column with the most text in total wins, and the
      // leftmost on a tie.
      for (const auto& s : cells) length += s.size();
      if (length > longest) {
        longest = length;
        mapping.description = c;
      }
    }
  }
}

bool hasAmountColumns(const CsvMapping& m) {
  return m.amount >= 0 || m.debit >= 0 || m.credit >= 0;
}

// Rebuilds the row for an error message from its parsed cells; the quotes of the file are not
// restored.
std::string rowText(const std::vector<std::string>& record, char delimiter) {
  std::string text;
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (i != 0) text.push_back(delimiter);
    text += record[i];
  }
  return text.size() > 200 ? text.substr(0, 200) + "…" : text;
}

// `index` counts records, not lines or statement rows; `lines` translates it for the message.
[[noreturn]] void rowError(const CsvTable& table, std::size_t index, const std::string& what) {
  throw Error("Line " + std::to_string(table.lines[index]) + " of the CSV file: " + what +
              " (row: " + rowText(table.records[index], table.delimiter) + ")");
}

}  // namespace

CsvTable readCsvTable(std::string_view bytes) {
  // Looking at the first 4096 bytes spares most files a full copy; the whole text is checked only
  // when that start is blank.
  if (trimWhiteSpace(std::string(bytes.substr(0, 4096))).empty() &&
      trimWhiteSpace(std::string(bytes)).empty()) {
    throw Error("The file is empty.");
  }
  auto decoded = decodeBankText(bytes);
  // The delimiter that gives the most lines the same number (two or more) of cells, judged
  // on the first lines.
  static constexpr std::array<char, 4> candidates = {',', ';', '\t', '|'};
  char best = 0;
  std::pair<int, int> bestShape{0, 0};
  for (const char delimiter : candidates) {
    const auto sample = parseWith(decoded.text, delimiter, 200);
    const auto shape = modalCount(sample.records);
    // A delimiter that does not occur leaves one cell per record, which would otherwise win on the
    // number of equal records.
    if (shape.first < 2) continue;
    // If commas give 2 cells in 6 records and semicolons 5 cells in 10, the semicolon wins. When
    // both the number of records and the width tie, the earlier candidate stays.
    if (shape.second > bestShape.second ||
        (shape.second == bestShape.second && shape.first > bestShape.first)) {
      bestShape = shape;
      best = delimiter;
    }
  }
  if (best == 0) {
    throw Error(
        "This file is not a table Kesto can read: no delimiter splits its lines into "
        "columns.");
  }
  // The samples stopped at about 200 records, so the text is parsed again in full.
  auto all = parseWith(decoded.text, best, 0);
  CsvTable table;
  table.encoding = std::move(decoded.encoding);
  table.delimiter = best;
  table.records = std::move(all.records);
  table.lines = std::move(all.lines);
  // Counted over the whole file, since the first records may have had another prevailing width.
  table.columnCount = modalCount(table.records).first;
  return table;
}

CsvGuess guessCsvMapping(const CsvTable& table) {
  CsvGuess guess;
  auto& mapping = guess.mapping;
  mapping.headerRecord = findHeader(table);
  if (mapping.headerRecord >= 0) {
    mapByNames(table.records[static_cast<std::size_t>(mapping.headerRecord)], mapping);
  }
  // Without a header, headerRecord is -1 and the data starts at record 0.
  const int from = mapping.headerRecord + 1;
  const bool named = mapping.date >= 0 && mapping.description >= 0 && hasAmountColumns(mapping);
  if (!named) {
    // A partial match by name is thrown away whole, so that columns found by name and by content
    // are not mixed; the header's position is kept, as its record must still be skipped.
    mapping = CsvMapping{mapping.headerRecord};
    mapByContent(table, from, mapping);
  }
  if (mapping.date >= 0) {
    guess.dateOrders = possibleDateOrders(columnCells(table, from, mapping.date));
    // With several possible orders the first is a provisional choice, and the caller finds the
    // alternatives in dateOrders.
    if (!guess.dateOrders.empty()) mapping.dateOrder = guess.dateOrders.front();
  }
  std::vector<std::string> amounts;
  // All money columns are judged together, because the mapping has one decimal style for the file.
  for (const int column : {mapping.amount, mapping.debit, mapping.credit, mapping.balance}) {
    if (column < 0) continue;
    const auto cells = columnCells(table, from, column);
    amounts.insert(amounts.end(), cells.begin(), cells.end());
  }
  mapping.decimal = guessDecimalStyle(amounts);
  // A mapping made from content or with an ambiguous date order is never certain, however well its
  // rows would read.
  if (named && guess.dateOrders.size() == 1) {
    try {
      guess.statement = readCsvStatement(table, mapping);
      guess.certain = true;
    } catch (const Error& e) {
      guess.certain = false;
      guess.rowProblem = e.what();
    }
  }
  return guess;
}

std::string csvLayoutKey(const CsvTable& table, const CsvMapping& mapping) {
  // A semicolon file headed "Datum" and "Betrag" gives ";|datum|betrag"; one with three columns
  // and no header gives ";columns:3".
  std::string key(1, table.delimiter);
  if (mapping.headerRecord < 0 ||
      static_cast<std::size_t>(mapping.headerRecord) >= table.records.size()) {
    return key + "columns:" + std::to_string(table.columnCount);
  }
  for (const auto& name : table.records[static_cast<std::size_t>(mapping.headerRecord)]) {
    key += "|" + toLowerCase(trimWhiteSpace(name));
  }
  return key;
}

BankStatement readCsvStatement(const CsvTable& table, const CsvMapping& mapping) {
  if (mapping.date < 0) throw Error("Choose the column that holds the dates.");
  if (mapping.description < 0) throw Error("Choose the column that holds the descriptions.");
  if (!hasAmountColumns(mapping)) {
    throw Error("Choose the column that holds the amounts, or the debit and credit columns.");
  }
  BankStatement statement;
  statement.format = BankFileFormat::Csv;
  std::map<std::string, int> currencies;
  // The index refers to statement.rows, which differs from the record index once a header or blank
  // record was skipped.
  std::vector<std::pair<std::size_t, std::optional<double>>> balances;  // row, balance
  // An empty or unmapped cell is no amount and left to the caller to judge, while text that does
  // not read ends the whole import through rowError.
  const auto amountOf = [&](std::size_t index, int column) -> std::optional<double> {
    const auto text = cellAt(table.records[index], column);
    if (text.empty()) return std::nullopt;
    const auto value = parseBankAmount(text, mapping.decimal);
    if (!value) rowError(table, index, "the amount \"" + text + "\" is not a number");
    return value;
  };
  for (std::size_t i = static_cast<std::size_t>(mapping.headerRecord + 1); i < table.records.size();
       ++i) {
    const auto& record = table.records[i];
    // Blank records alone are passed over. A record of another width is read like the rest, its
    // missing cells counting as empty.
    if (isBlank(record)) continue;
    const auto dateText = cellAt(record, mapping.date);
    const auto date = parseBankDate(dateText, mapping.dateOrder);
    if (!date) {
      rowError(table, i,
               "\"" + dateText + "\" is not a date in the " +
                   std::string(dateOrderName(mapping.dateOrder)) + " order");
    }
    BankRow row;
    row.date = *date;
    row.payee = cellAt(record, mapping.description);
    row.memo = cellAt(record, mapping.memo);
    // A single amount column takes precedence and keeps its printed sign; debit and credit are not
    // looked at then.
    if (mapping.amount >= 0) {
      const auto amount = amountOf(i, mapping.amount);
      if (!amount) rowError(table, i, "the amount is missing");
      row.amount = *amount;
    } else {
      const auto debit = amountOf(i, mapping.debit);
      const auto credit = amountOf(i, mapping.credit);
      if (!debit && !credit) rowError(table, i, "neither a debit nor a credit amount is given");
      // Debit columns hold money out whether the bank prints it with a minus or not.
      row.amount = (credit ? std::abs(*credit) : 0.0) - (debit ? std::abs(*debit) : 0.0);
    }
    if (mapping.currency >= 0) {
      const auto code = toUpperCase(cellAt(record, mapping.currency));
      if (!code.empty()) ++currencies[code];
      // Holds every row's own code for now; the statement's currency can be chosen only after all
      // rows are counted.
      row.originalCurrency = code;
    }
    // Must come before the push_back below, while the size still equals the index this row will
    // get.
    if (mapping.balance >= 0)
      balances.emplace_back(statement.rows.size(), amountOf(i, mapping.balance));
    statement.rows.push_back(std::move(row));
  }
  // The period and balance steps below dereference the first and last rows, so they depend on this
  // check.
  if (statement.rows.empty()) throw Error("The CSV file holds no rows under its column names.");
  // The statement's currency is the one most rows are in; rows in another keep theirs as
  // the amount the bank printed.
  if (!currencies.empty()) {
    // With 5 rows in EUR and 2 in USD this picks EUR; equal counts go to the code that sorts
    // first.
    statement.currency =
        std::max_element(currencies.begin(), currencies.end(), [](const auto& a, const auto& b) {
          return a.second < b.second;
        })->first;
  }
  for (auto& row : statement.rows) {
    // Rows in the statement's currency, or with a blank code, lose the provisional code, so what
    // remains set marks a foreign row.
    if (row.originalCurrency &&
        (row.originalCurrency->empty() || *row.originalCurrency == statement.currency)) {
      row.originalCurrency.reset();
    } else if (row.originalCurrency) {
      row.originalAmount = row.amount;
    }
  }
  const auto [first, last] =
      std::minmax_element(statement.rows.begin(), statement.rows.end(),
                          [](const BankRow& a, const BankRow& b) { return a.date < b.date; });
  statement.periodStart = first->date;
  statement.periodEnd = last->date;
  // The balance after the oldest row, less that row, opens the statement; the balance after
  // the newest closes it. Files list rows oldest or newest first.
  if (!balances.empty() && balances.front().second && balances.back().second) {
    // When both ends carry the same date, the file is taken as oldest first.
    const bool newestFirst = statement.rows.front().date > statement.rows.back().date;
    const auto& oldest = newestFirst ? balances.back() : balances.front();
    const auto& newest = newestFirst ? balances.front() : balances.back();
    // A balance of 970.00 after an oldest row of -30.00 means the statement opened at 1000.00.
    statement.openingBalance = *oldest.second - statement.rows[oldest.first].amount;
    statement.closingBalance = *newest.second;
  }
  return statement;
}

}  // namespace kesto
