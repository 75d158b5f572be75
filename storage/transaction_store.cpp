/*
 * Reads and writes rows of table `transactions` and converts them to and from JSON, partial
 * updates and the JSON text that holds tags. Reads share one column list and one row mapper that
 * goes by position. Deleting, replacing and splitting run in one SQL transaction each and end by
 * recounting the statements they touched, because findImportedStatementByHash relies on that
 * count. A split keeps the parent row, marked is_split, and adds parts that point to it through
 * split_from_id. deleteAllData empties the listed tables and puts the default categories back.
 */
#include "storage/transaction_store.h"

#include <algorithm>

#include "common/error.h"
#include "storage/default_categories.h"
#include "storage/json_fields.h"
#include "storage/update_builder.h"

namespace kesto {
namespace {

// mapTransactionRow reads these 22 columns by index 0 to 21, and the list is also handed out as
// kTransactionColumns. New columns go at the end, together with a new line in the mapper.
constexpr const char* kColumnsText =
    "id, statement_id, date, merchant, merchant_normalized, description, amount, category, "
    "is_manual, confidence, tags, notes, created_at, updated_at, split_from_id, is_split, "
    "reimbursed_amount, is_excluded, original_currency, original_amount, exchange_rate, "
    "bank_reference";

// Most rows hold "[]" or a few plain words; those skip the general JSON parser, which
// dominates reading a large table otherwise.
bool parsePlainTags(std::string_view text, std::vector<std::string>& tags) {
  if (text == "[]") return true;
  // The size test comes first because front() and back() must not be called on an empty view.
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  std::size_t i = 1;
  // Here i stands on the opening quote of a word. With ["food","trip"], 15 characters long, i = 1
  // finds the closing quote at 6 and takes "food"; the comma at 7 moves i to 8, the next closing
  // quote is at 13, and i = 14 is the final bracket, so the pass succeeds. Anything else, such as
  // a space after the comma, returns false and is left to the full parser.
  while (true) {
    if (i >= text.size() || text[i] != '"') return false;
    const std::size_t end = text.find('"', i + 1);
    if (end == std::string_view::npos) return false;
    const std::string_view word = text.substr(i + 1, end - i - 1);
    // A quote inside a word is written \" in JSON, so the search above would stop at it too early;
    // the backslash before it is then part of the word and rejects it here. The unsigned type
    // matters: as signed values, the bytes of non-ASCII letters would be negative and be taken for
    // control characters.
    for (unsigned char c : word) {
      if (c == '\\' || c < 0x20) return false;  // escapes and control characters: the full parser
    }
    tags.emplace_back(word);
    i = end + 1;
    if (i == text.size() - 1) return true;
    if (text[i] != ',') return false;
    ++i;
  }
}

Transaction mapTransactionRow(const Row& row) {
  Transaction t;
  t.id = row.text(0);
  t.statementId = row.optionalText(1);
  t.date = row.text(2);
  t.merchant = row.text(3);
  t.merchantNormalized = row.text(4);
  t.description = row.text(5);
  t.amount = row.real(6);
  t.category = row.text(7);
  // Flags are stored as integers, and only exactly 1 reads as true.
  t.isManual = row.integer(8) == 1;
  t.confidence = row.real(9);
  // parseTags throws on text that is not a list of strings, so a single such row makes the whole
  // query fail instead of being skipped.
  t.tags = parseTags(row.textView(10));
  t.notes = row.text(11);
  t.createdAt = row.text(12);
  t.updatedAt = row.text(13);
  t.splitFromId = row.optionalText(14);
  t.isSplit = row.integer(15) == 1;
  t.reimbursedAmount = row.real(16);
  t.isExcluded = row.integer(17) == 1;
  t.originalCurrency = row.optionalText(18);
  t.originalAmount = row.optionalReal(19);
  t.exchangeRate = row.optionalReal(20);
  t.bankReference = row.text(21);
  return t;
}

std::vector<Transaction> selectTransactions(Database& db, const std::string& rest,
                                            const SqlParams& params = {}) {
  std::vector<Transaction> out;
  db.each(std::string("SELECT ") + kColumnsText + " FROM transactions " + rest, params,
          [&](const Row& row) { out.push_back(mapTransactionRow(row)); });
  return out;
}

// split_from_id and is_split are not written, so they take the table's defaults whatever `t`
// holds; splitTransaction is what sets them.
void insertRow(Database& db, const Transaction& t) {
  db.execute(
      "INSERT INTO transactions (id, statement_id, date, merchant, merchant_normalized, "
      "description, amount, category, is_manual, confidence, tags, notes, created_at, "
      "updated_at, reimbursed_amount, is_excluded, original_currency, original_amount, "
      "exchange_rate, bank_reference) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, "
      "$12, $13, $14, $15, $16, $17, $18, $19, $20)",
      {t.id,           t.statementId,        t.date,
       t.merchant,     t.merchantNormalized, t.description,
       t.amount,       t.category,           t.isManual,
       t.confidence,   tagsText(t.tags),     t.notes,
       t.createdAt,    t.updatedAt,          t.reimbursedAmount,
       t.isExcluded,   t.originalCurrency,   t.originalAmount,
       t.exchangeRate, t.bankReference});
}

// A statement's count follows the rows it holds: a count above them makes its file look
// imported when it is not, one below hides rows from the import history.
void recountStatements(Database& db, const std::vector<std::string>& statementIds) {
  // The count is computed from the rows instead of being adjusted by a difference, so an id that
  // appears twice in the list does no harm. It must run after the inserts and deletes it is meant
  // to reflect.
  for (const std::string& id : statementIds) {
    db.execute(
        "UPDATE statements SET transaction_count = "
        "(SELECT COUNT(*) FROM transactions WHERE statement_id = $1) WHERE id = $1",
        {id});
  }
}

// The statements of the row and of the parts split from it.
std::vector<std::string> statementsOfRowAndParts(Database& db, const std::string& id) {
  // Rows without a statement are filtered out, as they have no count to update. Call this while
  // the row and its parts still exist: once they are deleted it finds nothing.
  std::vector<std::string> ids;
  db.each(
      "SELECT DISTINCT statement_id FROM transactions "
      "WHERE (id = $1 OR split_from_id = $1) AND statement_id IS NOT NULL",
      {id}, [&](const Row& row) { ids.push_back(row.text(0)); });
  return ids;
}

// A currency field: set when present, to none when null.
template <typename T>
std::optional<std::optional<T>> presentField(const Json& json, const char* key,
                                             std::optional<T> (*read)(const Json&, const char*)) {
  // The result of `read` becomes the inner optional, even when it is none. So an absent key gives
  // an unset outer value (leave the column alone), and a null gives a set one holding none (clear
  // the column).
  if (!jsonfield::present(json, key)) return std::nullopt;
  return read(json, key);
}

template <typename T>
SqlValue nullable(const std::optional<T>& value) {
  if (!value) return SqlValue(nullptr);
  return SqlValue(*value);
}

}  // namespace

std::vector<std::string> parseTags(std::string_view text) {
  // A fast pass that gives up may already have collected some words; they stay in `plain`, which
  // ends with this statement, and the full parser starts again with an empty list.
  if (std::vector<std::string> plain; parsePlainTags(text, plain)) return plain;
  // With exceptions off, broken text comes back as a discarded value, so the error thrown below
  // can quote the stored text.
  const Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_array()) {
    throw Error("Stored tags are not a JSON list: " + std::string(text));
  }
  std::vector<std::string> tags;
  for (const Json& tag : parsed) {
    if (!tag.is_string()) throw Error("Stored tags are not a list of texts: " + std::string(text));
    tags.push_back(tag.get<std::string>());
  }
  return tags;
}

// An empty list becomes an empty JSON array, not null, so parseTags can read it back.
std::string tagsText(const std::vector<std::string>& tags) {
  return toJsonText(Json(tags));
}

// A query that uses this list must select these columns first and in this order before it passes
// its rows to transactionFromRow.
const char* const kTransactionColumns = kColumnsText;

Transaction transactionFromRow(const Row& row) {
  return mapTransactionRow(row);
}

// bankReference has no key here, and fromJson does not read one, so it does not survive a trip
// through JSON.
Json Transaction::toJson() const {
  using jsonfield::orNull;
  return Json{{"id", id},
              {"statementId", orNull(statementId)},
              {"date", date},
              {"merchant", merchant},
              {"merchantNormalized", merchantNormalized},
              {"description", description},
              {"amount", amount},
              {"category", category},
              {"isManual", isManual},
              {"confidence", confidence},
              {"tags", tags},
              {"notes", notes},
              {"createdAt", createdAt},
              {"updatedAt", updatedAt},
              {"splitFromId", orNull(splitFromId)},
              {"isSplit", isSplit},
              {"reimbursedAmount", reimbursedAmount},
              {"isExcluded", isExcluded},
              {"originalCurrency", orNull(originalCurrency)},
              {"originalAmount", orNull(originalAmount)},
              {"exchangeRate", orNull(exchangeRate)}};
}

Transaction Transaction::fromJson(const Json& json) {
  using namespace jsonfield;
  Transaction t;
  t.id = text(json, "id");
  t.statementId = optionalText(json, "statementId");
  t.date = text(json, "date");
  t.merchant = text(json, "merchant");
  t.merchantNormalized = text(json, "merchantNormalized");
  t.description = text(json, "description");
  t.amount = number(json, "amount");
  t.category = text(json, "category", "uncategorized");
  t.isManual = flag(json, "isManual");
  t.confidence = number(json, "confidence");
  t.tags = textList(json, "tags");
  t.notes = text(json, "notes");
  t.createdAt = text(json, "createdAt");
  t.updatedAt = text(json, "updatedAt");
  t.splitFromId = optionalText(json, "splitFromId");
  t.isSplit = flag(json, "isSplit");
  t.reimbursedAmount = number(json, "reimbursedAmount");
  t.isExcluded = flag(json, "isExcluded");
  t.originalCurrency = optionalText(json, "originalCurrency");
  t.originalAmount = optionalNumber(json, "originalAmount");
  t.exchangeRate = optionalNumber(json, "exchangeRate");
  return t;
}

// Null means two things here. For the three currency fields it clears the stored value; for the
// others it counts as absent. {"notes": null, "exchangeRate": null} leaves the notes alone and
// sets the exchange rate to NULL.
TransactionUpdate TransactionUpdate::fromJson(const Json& json) {
  using namespace jsonfield;
  TransactionUpdate u;
  u.date = optionalText(json, "date");
  u.merchant = optionalText(json, "merchant");
  u.merchantNormalized = optionalText(json, "merchantNormalized");
  u.description = optionalText(json, "description");
  u.amount = optionalNumber(json, "amount");
  u.category = optionalText(json, "category");
  // An empty list is a real value that removes all tags, so only the check on the key can tell it
  // from "not given".
  if (has(json, "tags")) u.tags = textList(json, "tags");
  u.notes = optionalText(json, "notes");
  u.reimbursedAmount = optionalNumber(json, "reimbursedAmount");
  if (has(json, "isExcluded")) u.isExcluded = flag(json, "isExcluded");
  u.originalCurrency = presentField<std::string>(json, "originalCurrency", &optionalText);
  u.originalAmount = presentField<double>(json, "originalAmount", &optionalNumber);
  u.exchangeRate = presentField<double>(json, "exchangeRate", &optionalNumber);
  return u;
}

// Unlike delete, replace and split, this does not recount the statement, so a caller that adds
// rows to one has to set its transaction_count itself.
void insertTransaction(DatabaseService& service, const Transaction& transaction) {
  Database& db = service.getDatabase();
  insertRow(db, transaction);
}

// Sorting in memory after one sequential scan is several times faster on a large table
// than letting SQLite walk the date index (a random row lookup per transaction). Byte-wise
// comparison of the date texts, as SQLite's ORDER BY does; equal dates keep the table order.
std::vector<Transaction> listByDate(Database& db, bool newestFirst) {
  std::vector<Transaction> rows;
  // The count only sizes the vector, to avoid moving the records as it grows; a wrong number would
  // cost time, not rows.
  rows.reserve(
      static_cast<std::size_t>(db.selectInteger("SELECT COUNT(*) FROM transactions").value_or(0)));
  db.each(std::string("SELECT ") + kColumnsText + " FROM transactions", {},
          [&](const Row& row) { rows.push_back(mapTransactionRow(row)); });
  // Sort positions, then move each record once: records are large to move around.
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Swapping the operands, rather than reversing a sorted list, keeps equal dates in table order
  // both ways. For the dates 2024-03-01, 2024-01-15, 2024-03-01, newest first gives positions 0,
  // 2, 1 and oldest first 1, 0, 2; reversing the latter would give 2, 0, 1.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return newestFirst ? rows[b].date < rows[a].date : rows[a].date < rows[b].date;
  });
  std::vector<Transaction> sorted;
  sorted.reserve(rows.size());
  // Each position occurs once in `order`, so no record is moved from twice. `rows` holds only
  // emptied records afterwards.
  for (std::size_t i : order) sorted.push_back(std::move(rows[i]));
  return sorted;
}

std::vector<Transaction> listTransactions(DatabaseService& service) {
  Database& db = service.getDatabase();
  return listByDate(db, /*newestFirst=*/true);
}

std::vector<Transaction> listTransactionsOldestFirst(DatabaseService& service) {
  Database& db = service.getDatabase();
  return listByDate(db, /*newestFirst=*/false);
}

// The statement a row belongs to cannot be changed here, so no count needs updating.
void updateTransactionFields(DatabaseService& service, const Clock& clock, const std::string& id,
                             const TransactionUpdate& u) {
  Database& db = service.getDatabase();
  // The column names come from this fixed list only; every value is a parameter.
  UpdateBuilder update("transactions");
  if (u.date) update.set("date", *u.date);
  if (u.merchant) update.set("merchant", *u.merchant);
  if (u.merchantNormalized) update.set("merchant_normalized", *u.merchantNormalized);
  if (u.description) update.set("description", *u.description);
  if (u.amount) update.set("amount", *u.amount);
  if (u.category) update.set("category", *u.category);
  if (u.tags) update.set("tags", tagsText(*u.tags));
  if (u.notes) update.set("notes", *u.notes);
  if (u.reimbursedAmount) update.set("reimbursed_amount", *u.reimbursedAmount);
  if (u.isExcluded) update.set("is_excluded", *u.isExcluded);
  // The outer optional decides whether the column is written, and nullable turns an inner none
  // into SQL NULL.
  if (u.originalCurrency) update.set("original_currency", nullable(*u.originalCurrency));
  if (u.originalAmount) update.set("original_amount", nullable(*u.originalAmount));
  if (u.exchangeRate) update.set("exchange_rate", nullable(*u.exchangeRate));
  // Set without a condition, so the UPDATE runs and renews the time even when no other field is
  // given.
  update.set("updated_at", clock.nowIso());
  update.run(db, id);
}

void deleteTransaction(DatabaseService& service, const std::string& id) {
  Database& db = service.getDatabase();
  db.transaction([&] {
    // The statement is looked up before the delete, since afterwards the row that names it is
    // gone.
    std::vector<std::string> statements;
    db.each("SELECT statement_id FROM transactions WHERE id = $1 AND statement_id IS NOT NULL",
            {id}, [&](const Row& row) { statements.push_back(row.text(0)); });
    db.execute("DELETE FROM transactions WHERE id = $1", {id});
    recountStatements(db, statements);
  });
}

void replaceTransaction(DatabaseService& service, const std::string& oldId,
                        const Transaction& transaction) {
  Database& db = service.getDatabase();
  db.transaction([&] {
    // Collected before the deletes, because the parts may belong to other statements than the row
    // itself and those need a recount too.
    std::vector<std::string> statements = statementsOfRowAndParts(db, oldId);
    // The parts of a split row carry its money; left behind beside the new row they would
    // count it twice.
    db.execute("DELETE FROM transactions WHERE split_from_id = $1", {oldId});
    db.execute("DELETE FROM transactions WHERE id = $1", {oldId});
    // Inserting after the deletes lets the new row carry the same id as the old one.
    insertRow(db, transaction);
    // The new row may belong to a statement that the old rows did not touch; if it is already in
    // the list, it is merely counted twice.
    if (transaction.statementId) statements.push_back(*transaction.statementId);
    recountStatements(db, statements);
  });
}

// `rest` becomes part of the SQL text, so values belong in `params` as $ placeholders.
std::vector<Transaction> selectTransactionsWhere(DatabaseService& service, const std::string& rest,
                                                 const SqlParams& params) {
  return selectTransactions(service.getDatabase(), rest, params);
}

std::vector<std::string> listDistinctMerchants(DatabaseService& service) {
  Database& db = service.getDatabase();
  std::vector<std::string> out;
  db.each("SELECT DISTINCT merchant FROM transactions WHERE merchant != '' ORDER BY merchant ASC",
          {}, [&](const Row& row) { out.push_back(row.text(0)); });
  return out;
}

// The parts' amounts are stored as given; that they add up to the parent's amount is for the
// caller to ensure. Each part gets `parentId` as its split_from_id and starts unsplit, not
// reimbursed and not excluded, whatever its own fields say. $13 is bound once and fills both
// created_at and updated_at, so the parts and the parent's update share one time.
void splitTransaction(DatabaseService& service, const Clock& clock, const std::string& parentId,
                      const std::vector<Transaction>& parts) {
  Database& db = service.getDatabase();
  const std::string now = clock.nowIso();
  db.transaction([&] {
    db.execute("UPDATE transactions SET is_split = 1, updated_at = $1 WHERE id = $2",
               {now, parentId});
    for (const Transaction& p : parts) {
      db.execute(
          "INSERT INTO transactions (id, statement_id, date, merchant, merchant_normalized, "
          "description, amount, category, is_manual, confidence, tags, notes, created_at, "
          "updated_at, split_from_id, is_split, reimbursed_amount, is_excluded) "
          "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $13, $14, 0, 0, 0)",
          {p.id, p.statementId, p.date, p.merchant, p.merchantNormalized, p.description, p.amount,
           p.category, p.isManual, p.confidence, tagsText(p.tags), p.notes, now, parentId});
    }
    // Runs after the inserts so that the parts' statements are found as well. The parent row
    // remains and is counted: one split into three parts within the same statement adds up to four
    // rows.
    recountStatements(db, statementsOfRowAndParts(db, parentId));
  });
}

void deleteAllData(DatabaseService& service) {
  Database& db = service.getDatabase();
  // Referencing rows go before the rows they point to.
  static constexpr const char* kErased[] = {"DELETE FROM sent_statement_texts",
                                            "DELETE FROM outside_requests",
                                            "DELETE FROM transactions",
                                            "DELETE FROM statements",
                                            "DELETE FROM merchant_rules",
                                            "DELETE FROM recurring_charges",
                                            "DELETE FROM budget_goals",
                                            "DELETE FROM digest_insights",
                                            "DELETE FROM annual_report_summaries",
                                            "DELETE FROM savings_opportunities",
                                            "DELETE FROM category_group_members",
                                            "DELETE FROM categories"};
  // Erasing and refilling share one transaction, so a failure part-way brings back the old data
  // and never leaves the category table empty.
  db.transaction([&] {
    for (const char* sql : kErased) db.execute(sql);
    for (const Category& c : defaultCategories()) {
      db.execute(
          "INSERT OR IGNORE INTO categories "
          "(id, name, color, icon, sort_order, is_default, parent_id, is_income) "
          "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
          {c.id, c.name, c.color, c.icon, c.sortOrder, c.isDefault, c.parentId, c.isIncome});
    }
  });
}

}  // namespace kesto
