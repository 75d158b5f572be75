#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "insights/transaction_query.h"
#include "storage/database_service.h"
#include "storage/statement_store.h"
#include "storage/transaction_store.h"
#include "storage/transaction_table.h"

namespace kesto {

// The changes the rows held in memory follow. Each says what a writer did to the stored rows.
struct AllRowsReplaced {};  // many rows at once (an import, a restore): read them all again
struct RowAdded {
  Transaction row;
};
struct RowUpdated {
  Transaction row;
};
// Gone for every view at once, even while the stored row waits out an undo window.
struct RowDeleted {
  std::string id;
};
struct StatementCleared {
  std::string statementId;  // its rows are gone; the statement no longer names an account
};
using TransactionChange =
    std::variant<AllRowsReplaced, RowAdded, RowUpdated, RowDeleted, StatementCleared>;

// Every stored transaction and statement held once for all the pages that show or count them,
// with the index their queries run on, rebuilt when first needed after a change.
class LoadedTransactions {
 public:
  bool isLoaded() const { return loaded_; }
  // Reads every row and statement; on failure throws and keeps what was held.
  void load(DatabaseService& database);
  // Follows one change; a full replacement reads the database again.
  void apply(const TransactionChange& change, DatabaseService& database);

  const TransactionTable& table() const { return table_; }
  const std::vector<Statement>& statements() const { return statements_; }
  const TransactionIndex& index();
  // The rows in stored order for the figures, packed when first needed after a change.
  const std::vector<StoredRow>& storedRows();
  // Counts the changes, so a view can tell whether what it computed is still current.
  uint64_t revision() const { return revision_; }

 private:
  void changed();
  void insertByDate(const Transaction& row, std::optional<uint32_t> storedOrder);

  TransactionTable table_;
  std::vector<Statement> statements_;
  // Rows deleted while their stored copy may still exist (an undo window): kept out of later
  // loads, and given back their stored order when the delete is undone.
  std::map<std::string, uint32_t, std::less<>> withheld_;
  TransactionIndex index_;
  bool indexStale_ = true;
  std::vector<StoredRow> storedRows_;
  bool storedRowsStale_ = true;
  bool loaded_ = false;
  uint64_t revision_ = 0;
};

}  // namespace kesto
