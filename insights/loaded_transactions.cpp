/*
 * Keeps the rows and statements held in memory in step with the database, patching them for a
 * single change and reloading them for a bulk one. Every successful change ends in changed(),
 * which marks the index and the packed rows stale; index() and storedRows() rebuild them on the
 * next call. The ids in withheld_ tie a delete to later loads and to the same row being added
 * again.
 */
#include "insights/loaded_transactions.h"

#include <algorithm>

#include "common/error.h"

namespace kesto {

void LoadedTransactions::load(DatabaseService& database) {
  // Both reads go into locals first, so a throw from either leaves the members as they were.
  TransactionTable table = loadTransactionTable(database);
  std::vector<Statement> statements = listStatements(database);
  if (!withheld_.empty()) {
    table.eraseIf([&](std::size_t i) { return withheld_.contains(table.id(i)); });
  }
  table_ = std::move(table);
  statements_ = std::move(statements);
  loaded_ = true;
  changed();
}

void LoadedTransactions::changed() {
  indexStale_ = true;
  storedRowsStale_ = true;
  ++revision_;
}

const TransactionIndex& LoadedTransactions::index() {
  if (indexStale_) {
    index_ = buildTransactionIndex(table_, statements_);
    indexStale_ = false;
  }
  return index_;
}

const std::vector<StoredRow>& LoadedTransactions::storedRows() {
  if (storedRowsStale_) {
    // Goes through index() rather than index_, so a stale index is rebuilt before rows are packed
    // from it.
    storedRows_ = storedOrderRows(table_, index());
    storedRowsStale_ = false;
  }
  return storedRows_;
}

// As appending and then sorting the whole list newest first with a stable sort: the row goes
// after every row of the same date.
void LoadedTransactions::insertByDate(const Transaction& row, std::optional<uint32_t> storedOrder) {
  // Needs the table sorted newest first. With days 05, 03, 03, 01 and a new 03, the search ends at
  // position 3, after both equal dates.
  std::size_t low = 0;
  std::size_t high = table_.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (table_.date(middle) < row.date) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  table_.insert(low, row, storedOrder);
}

void LoadedTransactions::apply(const TransactionChange& change, DatabaseService& database) {
  if (std::holds_alternative<AllRowsReplaced>(change)) {
    // load() already calls changed(), so returning here keeps the revision from rising twice.
    load(database);
    return;
  }
  if (const auto* added = std::get_if<RowAdded>(&change)) {
    std::optional<uint32_t> storedOrder;
    if (auto it = withheld_.find(added->row.id); it != withheld_.end()) {
      storedOrder = it->second;
      withheld_.erase(it);
    }
    insertByDate(added->row, storedOrder);
  } else if (const auto* updated = std::get_if<RowUpdated>(&change)) {
    const auto at = table_.find(updated->row.id);
    if (!at) throw Error("No such transaction: " + updated->row.id);
    table_.replace(*at, updated->row);
  } else if (const auto* deleted = std::get_if<RowDeleted>(&change)) {
    if (const auto at = table_.find(deleted->id)) {
      // Must come before the erase, while the position still names this row.
      withheld_[deleted->id] = table_.storedOrder(*at);
      table_.erase(*at);
    }
  } else if (const auto* cleared = std::get_if<StatementCleared>(&change)) {
    std::erase_if(statements_, [&](const Statement& s) { return s.id == cleared->statementId; });
    table_.eraseIf([&](std::size_t i) { return table_.statementId(i) == cleared->statementId; });
  }
  changed();
}

}  // namespace kesto
