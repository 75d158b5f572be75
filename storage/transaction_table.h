#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/database_service.h"
#include "storage/transaction_store.h"

namespace kesto {

// Every stored transaction held compactly, for the Transactions page at a million rows: the
// texts live in one pool, a text repeated across rows (a date, a merchant, a category, a
// statement id, an import time) is kept once, and the numbers sit beside them. A row takes
// about a fifth of a `Transaction` record; a whole record is made where one is needed.
class TransactionTable;
TransactionTable loadTransactionTable(DatabaseService& service);

class TransactionTable {
 public:
  TransactionTable() = default;
  // The rows in the given order.
  explicit TransactionTable(const std::vector<Transaction>& rows);

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  Transaction at(std::size_t i) const;

  std::string_view id(std::size_t i) const { return view(rows_[i].id); }
  std::string_view date(std::size_t i) const { return view(rows_[i].date); }
  std::string_view merchant(std::size_t i) const { return view(rows_[i].merchant); }
  std::string_view description(std::size_t i) const { return view(rows_[i].description); }
  std::string_view category(std::size_t i) const { return view(rows_[i].category); }
  std::string_view notes(std::size_t i) const { return view(rows_[i].notes); }
  std::optional<std::string_view> statementId(std::size_t i) const;
  double amount(std::size_t i) const { return rows_[i].amount; }
  double reimbursedAmount(std::size_t i) const { return rows_[i].reimbursedAmount; }
  bool isExcluded(std::size_t i) const { return rows_[i].flags & kExcluded; }
  bool isSplit(std::size_t i) const { return rows_[i].flags & kSplit; }
  // The row's place in the order the database lists its rows when asked for no order (the
  // order they were stored in): loaded rows are numbered as read, an inserted row comes after
  // every other. Sums and "first seen" ties that must match a plain table scan go by it.
  uint32_t storedOrder(std::size_t i) const { return rows_[i].storedOrder; }

  // Where each text sits in the pool: rows holding the same text usually share it, so it
  // serves as a cheap key for texts seen before (equal texts may still differ in key).
  uint32_t merchantKey(std::size_t i) const { return rows_[i].merchant.offset; }
  uint32_t descriptionKey(std::size_t i) const { return rows_[i].description.offset; }
  uint32_t categoryKey(std::size_t i) const { return rows_[i].category.offset; }
  uint32_t dateKey(std::size_t i) const { return rows_[i].date.offset; }
  uint32_t notesKey(std::size_t i) const { return rows_[i].notes.offset; }

  std::optional<std::size_t> find(std::string_view id) const;
  // Inserts the row as stored last, or at `storedOrder` when it comes back to its old place
  // (a removal undone).
  void insert(std::size_t position, const Transaction& transaction,
              std::optional<uint32_t> storedOrder = std::nullopt);
  // Keeps the row's stored order.
  void replace(std::size_t i, const Transaction& transaction);
  void erase(std::size_t i);
  // Removes the rows for which `remove(position)` is true, keeping the order of the rest.
  void eraseIf(const std::function<bool(std::size_t)>& remove);

 private:
  friend class TransactionTableBuilder;
  friend TransactionTable loadTransactionTable(DatabaseService& service);

  struct Text {
    uint32_t offset = 0;
    uint32_t length = 0;
  };
  enum Flag : uint8_t {
    kManual = 1,
    kSplit = 2,
    kExcluded = 4,
    kHasStatement = 8,
    kHasSplitFrom = 16,
    kHasOriginalCurrency = 32,
    kHasOriginalAmount = 64,
    kHasExchangeRate = 128,
  };
  struct Row {
    Text id, statementId, date, merchant, merchantNormalized, description, category, tags, notes,
        createdAt, updatedAt, splitFromId, originalCurrency;
    double amount = 0;
    double confidence = 0;
    double reimbursedAmount = 0;
    double originalAmount = 0;
    double exchangeRate = 0;
    uint8_t flags = 0;
    uint32_t storedOrder = 0;
  };

  std::string_view view(Text text) const { return {pool_.data() + text.offset, text.length}; }
  // Appends the text to the pool. Texts replaced later stay in the pool until the next load.
  Text append(std::string_view text);
  Row makeRow(const Transaction& transaction);

  std::string pool_;
  std::vector<Row> rows_;
  uint32_t nextStoredOrder_ = 0;
};

// Every stored transaction, newest date first: dates compared byte-wise as SQLite's ORDER
// BY does, equal dates in table order. A row whose tags are not a JSON list of texts fails
// the load.
TransactionTable loadTransactionTable(DatabaseService& service);

}  // namespace kesto
