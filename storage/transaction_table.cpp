#include "storage/transaction_table.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/error.h"
#include "storage/row_batches.h"

namespace kesto {

// The text columns kept once per distinct text.
enum Column {
  kStatementIdColumn,
  kDateColumn,
  kMerchantColumn,
  kMerchantNormalizedColumn,
  kDescriptionColumn,
  kCategoryColumn,
  kTagsColumn,
  kNotesColumn,
  kCreatedAtColumn,
  kUpdatedAtColumn,
  kSplitFromColumn,
  kCurrencyColumn,
  kColumnCount
};

// Fills a table keeping each distinct text once (ids excepted: they never repeat). Lives only
// while the table is filled: a text is looked up by appending it to the pool and taking it
// back off when an equal one is already there. Rows of one import sit together and share
// many texts, so each column first compares with its previous row.
class TransactionTableBuilder {
 public:
  explicit TransactionTableBuilder(TransactionTable& table, std::size_t buckets = 1024)
      : table_(table), seen_(buckets, Hash{&table.pool_}, Equal{&table.pool_}) {}

  TransactionTable::Text intern(std::string_view text, Column column) {
    if (text.empty()) return {};
    TransactionTable::Text& last = last_[column];
    if (last.length == text.size() && table_.view(last) == text) return last;
    const TransactionTable::Text candidate = table_.append(text);
    if (auto it = seen_.find(candidate); it != seen_.end()) {
      table_.pool_.resize(candidate.offset);
      last = *it;
    } else {
      seen_.insert(candidate);
      last = candidate;
    }
    return last;
  }

  // A text of a nullable column that is present.
  TransactionTable::Text internPresent(std::string_view text, Column column,
                                       TransactionTable::Flag flag, uint8_t& flags) {
    flags |= flag;
    return intern(text, column);
  }

  // Whether the tags text is the one the previous row had, and so was already checked.
  bool sameTagsAsBefore(std::string_view tags) const {
    const TransactionTable::Text last = last_[kTagsColumn];
    return !tags.empty() && last.length == tags.size() && table_.view(last) == tags;
  }

  void add(const Transaction& t) {
    TransactionTable::Row row = rowOf(t);
    row.storedOrder = table_.nextStoredOrder_++;
    table_.rows_.push_back(row);
  }

  // The record as a row whose texts are in the table's pool; the row is not added.
  TransactionTable::Row rowOf(const Transaction& t) {
    TransactionTable::Row row;
    row.id = table_.append(t.id);
    if (t.statementId)
      row.statementId = internPresent(*t.statementId, kStatementIdColumn,
                                      TransactionTable::kHasStatement, row.flags);
    fillCommon(row, t.date, t.merchant, t.merchantNormalized, t.description, t.category,
               tagsText(t.tags), t.notes, t.createdAt, t.updatedAt);
    if (t.splitFromId)
      row.splitFromId = internPresent(*t.splitFromId, kSplitFromColumn,
                                      TransactionTable::kHasSplitFrom, row.flags);
    if (t.originalCurrency) {
      row.originalCurrency = internPresent(*t.originalCurrency, kCurrencyColumn,
                                           TransactionTable::kHasOriginalCurrency, row.flags);
    }
    setNumbers(row, t.amount, t.confidence, t.reimbursedAmount, t.isManual, t.isSplit, t.isExcluded,
               t.originalAmount, t.exchangeRate);
    return row;
  }

  // One stored row, read as `transactionFromRow` reads it, without making a record first.
  template <typename Stored>
  void addStored(const Stored& r) {
    TransactionTable::Row row;
    row.id = table_.append(r.textView(0));
    if (!r.isNull(1))
      row.statementId = internPresent(r.textView(1), kStatementIdColumn,
                                      TransactionTable::kHasStatement, row.flags);
    const std::string_view tags = r.textView(10);
    if (!sameTagsAsBefore(tags)) parseTags(tags);  // refuses what is not a list of texts
    fillCommon(row, r.textView(2), r.textView(3), r.textView(4), r.textView(5), r.textView(7), tags,
               r.textView(11), r.textView(12), r.textView(13));
    if (!r.isNull(14))
      row.splitFromId = internPresent(r.textView(14), kSplitFromColumn,
                                      TransactionTable::kHasSplitFrom, row.flags);
    if (!r.isNull(18)) {
      row.originalCurrency = internPresent(r.textView(18), kCurrencyColumn,
                                           TransactionTable::kHasOriginalCurrency, row.flags);
    }
    setNumbers(row, r.real(6), r.real(9), r.real(16), r.integer(8) == 1, r.integer(15) == 1,
               r.integer(17) == 1, r.optionalReal(19), r.optionalReal(20));
    row.storedOrder = table_.nextStoredOrder_++;
    table_.rows_.push_back(row);
  }

 private:
  struct Hash {
    const std::string* pool;
    std::size_t operator()(TransactionTable::Text t) const {
      return std::hash<std::string_view>{}(std::string_view(pool->data() + t.offset, t.length));
    }
  };
  struct Equal {
    const std::string* pool;
    bool operator()(TransactionTable::Text a, TransactionTable::Text b) const {
      return a.length == b.length && std::string_view(pool->data() + a.offset, a.length) ==
                                         std::string_view(pool->data() + b.offset, b.length);
    }
  };

  void fillCommon(TransactionTable::Row& row, std::string_view date, std::string_view merchant,
                  std::string_view merchantNormalized, std::string_view description,
                  std::string_view category, std::string_view tags, std::string_view notes,
                  std::string_view createdAt, std::string_view updatedAt) {
    row.date = intern(date, kDateColumn);
    row.merchant = intern(merchant, kMerchantColumn);
    row.merchantNormalized = intern(merchantNormalized, kMerchantNormalizedColumn);
    row.description = intern(description, kDescriptionColumn);
    row.category = intern(category, kCategoryColumn);
    row.tags = intern(tags, kTagsColumn);
    row.notes = intern(notes, kNotesColumn);
    row.createdAt = intern(createdAt, kCreatedAtColumn);
    row.updatedAt = intern(updatedAt, kUpdatedAtColumn);
  }

  static void setNumbers(TransactionTable::Row& row, double amount, double confidence,
                         double reimbursed, bool manual, bool split, bool excluded,
                         std::optional<double> originalAmount, std::optional<double> exchangeRate) {
    row.amount = amount;
    row.confidence = confidence;
    row.reimbursedAmount = reimbursed;
    if (manual) row.flags |= TransactionTable::kManual;
    if (split) row.flags |= TransactionTable::kSplit;
    if (excluded) row.flags |= TransactionTable::kExcluded;
    if (originalAmount) {
      row.flags |= TransactionTable::kHasOriginalAmount;
      row.originalAmount = *originalAmount;
    }
    if (exchangeRate) {
      row.flags |= TransactionTable::kHasExchangeRate;
      row.exchangeRate = *exchangeRate;
    }
  }

  TransactionTable& table_;
  std::unordered_set<TransactionTable::Text, Hash, Equal> seen_;
  TransactionTable::Text last_[kColumnCount] = {};
};

TransactionTable::TransactionTable(const std::vector<Transaction>& rows) {
  rows_.reserve(rows.size());
  TransactionTableBuilder builder(*this);
  for (const Transaction& t : rows) builder.add(t);
}

TransactionTable::Text TransactionTable::append(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > std::numeric_limits<uint32_t>::max() - pool_.size()) {
    throw Error("Too much transaction text to hold in memory");
  }
  const Text stored{static_cast<uint32_t>(pool_.size()), static_cast<uint32_t>(text.size())};
  pool_.append(text);
  return stored;
}

// A single row's texts go straight to the end of the pool, unshared with earlier rows.
TransactionTable::Row TransactionTable::makeRow(const Transaction& t) {
  return TransactionTableBuilder(*this, /*buckets=*/16).rowOf(t);
}

std::optional<std::string_view> TransactionTable::statementId(std::size_t i) const {
  if (!(rows_[i].flags & kHasStatement)) return std::nullopt;
  return view(rows_[i].statementId);
}

Transaction TransactionTable::at(std::size_t i) const {
  const Row& r = rows_[i];
  auto optionalText = [&](Text text, Flag flag) {
    return (r.flags & flag) ? std::optional<std::string>(view(text)) : std::nullopt;
  };
  Transaction t;
  t.id = view(r.id);
  t.statementId = optionalText(r.statementId, kHasStatement);
  t.date = view(r.date);
  t.merchant = view(r.merchant);
  t.merchantNormalized = view(r.merchantNormalized);
  t.description = view(r.description);
  t.amount = r.amount;
  t.category = view(r.category);
  t.isManual = r.flags & kManual;
  t.confidence = r.confidence;
  t.tags = parseTags(view(r.tags));
  t.notes = view(r.notes);
  t.createdAt = view(r.createdAt);
  t.updatedAt = view(r.updatedAt);
  t.splitFromId = optionalText(r.splitFromId, kHasSplitFrom);
  t.isSplit = r.flags & kSplit;
  t.reimbursedAmount = r.reimbursedAmount;
  t.isExcluded = r.flags & kExcluded;
  t.originalCurrency = optionalText(r.originalCurrency, kHasOriginalCurrency);
  if (r.flags & kHasOriginalAmount) t.originalAmount = r.originalAmount;
  if (r.flags & kHasExchangeRate) t.exchangeRate = r.exchangeRate;
  return t;
}

std::optional<std::size_t> TransactionTable::find(std::string_view id) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (view(rows_[i].id) == id) return i;
  }
  return std::nullopt;
}

void TransactionTable::insert(std::size_t position, const Transaction& transaction,
                              std::optional<uint32_t> storedOrder) {
  Row row = makeRow(transaction);
  row.storedOrder = storedOrder ? *storedOrder : nextStoredOrder_++;
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(position), row);
}

void TransactionTable::replace(std::size_t i, const Transaction& transaction) {
  const uint32_t storedOrder = rows_[i].storedOrder;
  rows_[i] = makeRow(transaction);
  rows_[i].storedOrder = storedOrder;
}

void TransactionTable::erase(std::size_t i) {
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
}

void TransactionTable::eraseIf(const std::function<bool(std::size_t)>& remove) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (!remove(i)) rows_[kept++] = rows_[i];
  }
  rows_.resize(kept);
}

namespace {

// Positions in newest-first order: a stable counting sort over the ranks of the distinct
// dates, which are few next to the rows.
std::vector<uint32_t> newestFirstOrder(const TransactionTable& table) {
  const std::size_t n = table.size();
  std::unordered_map<uint32_t, uint32_t> slotOfDate;
  std::vector<std::string_view> dates;
  std::vector<uint32_t> slots(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto [it, added] = slotOfDate.emplace(table.dateKey(i), static_cast<uint32_t>(dates.size()));
    if (added) dates.push_back(table.date(i));
    slots[i] = it->second;
  }
  std::vector<uint32_t> bySlot(dates.size());
  for (uint32_t s = 0; s < bySlot.size(); ++s) bySlot[s] = s;
  std::sort(bySlot.begin(), bySlot.end(),
            [&](uint32_t a, uint32_t b) { return dates[a] > dates[b]; });
  // Equal texts stored twice share a rank.
  std::vector<uint32_t> rankOfSlot(dates.size());
  uint32_t rank = 0;
  for (std::size_t k = 0; k < bySlot.size(); ++k) {
    if (k > 0 && dates[bySlot[k - 1]] != dates[bySlot[k]]) ++rank;
    rankOfSlot[bySlot[k]] = rank;
  }
  std::vector<uint32_t> start(dates.size() + 1, 0);
  for (uint32_t slot : slots) ++start[rankOfSlot[slot] + 1];
  for (std::size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
  std::vector<uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i)
    order[start[rankOfSlot[slots[i]]]++] = static_cast<uint32_t>(i);
  return order;
}

// One row of a batch, read through the same calls as a row of SQLite.
class BatchRow {
 public:
  BatchRow(const RowBatch& batch, std::size_t row) : batch_(batch), row_(row) {}
  std::string_view textView(int c) const { return batch_.text(row_, c); }
  bool isNull(int c) const { return batch_.isNull(row_, c); }
  int64_t integer(int c) const { return batch_.integer(row_, c); }
  double real(int c) const { return batch_.real(row_, c); }
  std::optional<double> optionalReal(int c) const { return batch_.optionalReal(row_, c); }

 private:
  const RowBatch& batch_;
  std::size_t row_;
};

// The kinds of the columns of `kTransactionColumns`, in order.
const std::vector<ColumnKind>& transactionColumnKinds() {
  using K = ColumnKind;
  static const std::vector<ColumnKind> kinds{
      K::Text,         K::OptionalText, K::Text,         K::Text,    K::Text, K::Text,
      K::Real,         K::Text,         K::Integer,      K::Real,    K::Text, K::Text,
      K::Text,         K::Text,         K::OptionalText, K::Integer, K::Real, K::Integer,
      K::OptionalText, K::OptionalReal, K::OptionalReal};
  return kinds;
}

}  // namespace

TransactionTable loadTransactionTable(DatabaseService& service) {
  Database& db = service.getDatabase();
  TransactionTable table;
  // A size hint without counting every row; deleted rows only make it larger, and pages
  // reserved but never filled cost no memory.
  constexpr int64_t kLargestHint = int64_t{1} << 24;
  const auto hint = static_cast<std::size_t>(std::clamp<int64_t>(
      db.selectInteger("SELECT MAX(rowid) FROM transactions").value_or(0), 0, kLargestHint));
  table.rows_.reserve(hint);
  table.pool_.reserve(hint * 48);  // the id and a few texts seen for the first time
  {
    TransactionTableBuilder builder(table);
    // SQLite reads the next rows on a second thread while these are taken in.
    readInBatches(db, std::string("SELECT ") + kTransactionColumns + " FROM transactions",
                  transactionColumnKinds(), [&](const RowBatch& batch) {
                    for (std::size_t r = 0; r < batch.size(); ++r)
                      builder.addStored(BatchRow(batch, r));
                  });
  }
  const std::vector<uint32_t> order = newestFirstOrder(table);
  // Put each row in its place by following the cycles of the permutation, so no second copy
  // of the rows is needed.
  std::vector<bool> placed(order.size(), false);
  for (std::size_t first = 0; first < order.size(); ++first) {
    if (placed[first] || order[first] == first) continue;
    const TransactionTable::Row held = table.rows_[first];
    std::size_t at = first;
    while (order[at] != first) {
      table.rows_[at] = table.rows_[order[at]];
      placed[at] = true;
      at = order[at];
    }
    table.rows_[at] = held;
    placed[at] = true;
  }
  return table;
}

}  // namespace kesto
