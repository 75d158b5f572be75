/*
 * Reads and writes rows of table `statements` and converts them to and from JSON and partial
 * updates. Queries for whole statements go through selectStatements, which puts kColumns before
 * the caller's WHERE or ORDER BY text and turns each row into a Statement by column position, so
 * column list, row reader and insert must stay in step. No state is held between calls; the
 * database comes from the service each time. Deleting here removes database rows only: a kept file
 * copy is the caller's to remove afterwards, with removeStatementCopies.
 */
#include "storage/statement_store.h"

#include "storage/json_fields.h"
#include "storage/update_builder.h"

namespace kesto {
namespace {

// The order is a contract: statementFromRow reads these 17 columns by index 0 to 16, and
// insertStatement binds $1 to $17 in the same order. Add a new column at the end and extend both;
// one inserted in the middle shifts every index after it.
constexpr const char* kColumns =
    "id, file_name, file_path, institution, account_last_four, period_start, period_end, "
    "opening_balance, closing_balance, transaction_count, imported_at, raw_text, file_hash, "
    "currency, account_kind, balance_check, balance_difference";

Statement statementFromRow(const Row& row) {
  Statement s;
  s.id = row.text(0);
  s.fileName = row.text(1);
  s.filePath = row.text(2);
  s.institution = row.text(3);
  s.accountLastFour = row.text(4);
  s.periodStart = row.text(5);
  s.periodEnd = row.text(6);
  s.openingBalance = row.real(7);
  s.closingBalance = row.real(8);
  s.transactionCount = row.integer(9);
  s.importedAt = row.text(10);
  s.rawText = row.text(11);
  s.fileHash = row.text(12);  // NULL reads as ""
  s.currency = row.text(13);
  s.accountKind = row.text(14);
  s.balanceCheck = row.text(15);
  // NULL means no difference was recorded, which is not the same as a difference of 0, so the
  // field stays none instead of being read as a number.
  if (!row.isNull(16)) s.balanceDifference = row.real(16);
  return s;
}

// `rest` is joined into the SQL as it stands, so it must be fixed text with $ placeholders, and
// the values belong in `params`. Each row is copied into a Statement inside the callback, so the
// result does not depend on the query once it has ended.
std::vector<Statement> selectStatements(Database& db, const std::string& rest,
                                        const SqlParams& params = {}) {
  std::vector<Statement> out;
  db.each(std::string("SELECT ") + kColumns + " FROM statements " + rest, params,
          [&](const Row& row) { out.push_back(statementFromRow(row)); });
  return out;
}

}  // namespace

Json Statement::toJson() const {
  return Json{{"id", id},
              {"fileName", fileName},
              {"filePath", filePath},
              {"institution", institution},
              {"accountLastFour", accountLastFour},
              {"periodStart", periodStart},
              {"periodEnd", periodEnd},
              {"openingBalance", openingBalance},
              {"closingBalance", closingBalance},
              {"transactionCount", transactionCount},
              {"importedAt", importedAt},
              {"rawText", rawText},
              {"fileHash", fileHash},
              {"currency", currency},
              {"accountKind", accountKind},
              {"balanceCheck", balanceCheck},
              {"balanceDifference", jsonfield::orNull(balanceDifference)}};
}

// The last four fields are read as optional, so JSON without them still loads: an absent or null
// currency or account kind becomes "", and an absent balance check becomes "not_checked", the same
// value a new Statement starts with.
Statement Statement::fromJson(const Json& json) {
  using namespace jsonfield;
  Statement s;
  s.id = text(json, "id");
  s.fileName = text(json, "fileName");
  s.filePath = text(json, "filePath");
  s.institution = text(json, "institution");
  s.accountLastFour = text(json, "accountLastFour");
  s.periodStart = text(json, "periodStart");
  s.periodEnd = text(json, "periodEnd");
  s.openingBalance = number(json, "openingBalance");
  s.closingBalance = number(json, "closingBalance");
  s.transactionCount = integer(json, "transactionCount");
  s.importedAt = text(json, "importedAt");
  s.rawText = text(json, "rawText");
  s.fileHash = text(json, "fileHash");
  s.currency = optionalText(json, "currency").value_or("");
  s.accountKind = optionalText(json, "accountKind").value_or("");
  s.balanceCheck = optionalText(json, "balanceCheck").value_or("not_checked");
  s.balanceDifference = optionalNumber(json, "balanceDifference");
  return s;
}

// For example, "Acme" and "1234" give "Acme •••1234". listTransactionAccounts builds the same text
// in SQL; if the two differ by even a space, names stored under one form are not found by the
// other.
std::string accountKey(const std::string& institution, const std::string& accountLastFour) {
  return institution + " \u2022\u2022\u2022" + accountLastFour;
}

// Currency, account kind, balance check and balance difference are not read here, so a JSON
// payload cannot change them; code that needs to do so sets those fields on the StatementUpdate
// directly.
StatementUpdate StatementUpdate::fromJson(const Json& json) {
  using namespace jsonfield;
  StatementUpdate u;
  u.institution = optionalText(json, "institution");
  u.accountLastFour = optionalText(json, "accountLastFour");
  u.periodStart = optionalText(json, "periodStart");
  u.periodEnd = optionalText(json, "periodEnd");
  u.openingBalance = optionalNumber(json, "openingBalance");
  u.closingBalance = optionalNumber(json, "closingBalance");
  // The count is read as a plain integer, which cannot express "absent". Without this check a
  // payload that leaves the key out would still set the field, and updateStatement would overwrite
  // the stored count.
  if (has(json, "transactionCount")) u.transactionCount = integer(json, "transactionCount");
  return u;
}

Json StoreCounts::toJson() const {
  return Json{{"totalStatements", totalStatements}, {"totalTransactions", totalTransactions}};
}

// The values follow kColumns one by one. The transaction count is stored as given, not counted
// from table `transactions`.
void insertStatement(DatabaseService& service, const Statement& s) {
  Database& db = service.getDatabase();
  db.execute(
      std::string("INSERT INTO statements (") + kColumns +
          ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17)",
      {s.id, s.fileName, s.filePath, s.institution, s.accountLastFour, s.periodStart, s.periodEnd,
       s.openingBalance, s.closingBalance, s.transactionCount, s.importedAt, s.rawText, s.fileHash,
       s.currency, s.accountKind, s.balanceCheck, s.balanceDifference});
}

std::optional<Statement> getStatement(DatabaseService& service, const std::string& id) {
  Database& db = service.getDatabase();
  auto rows = selectStatements(db, "WHERE id = $1", {id});
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

// imported_at is read and sorted as text, so newest first holds only while all rows use one time
// format whose text order is also its time order.
std::vector<Statement> listStatements(DatabaseService& service) {
  Database& db = service.getDatabase();
  return selectStatements(db, "ORDER BY imported_at DESC");
}

std::vector<Statement> listRecentStatements(DatabaseService& service, int64_t limit) {
  Database& db = service.getDatabase();
  // SQLite takes a negative limit as no limit at all, while 0 returns no rows.
  return selectStatements(db, "ORDER BY imported_at DESC LIMIT $1", {limit});
}

// The filter leaves out statements whose import is not committed yet, since their institution and
// last four digits are still "". Within an account, a statement with an empty period start sorts
// before the dated ones.
std::vector<Statement> listAccountStatements(DatabaseService& service) {
  Database& db = service.getDatabase();
  return selectStatements(db,
                          "WHERE institution != '' AND account_last_four != '' "
                          "ORDER BY institution ASC, account_last_four ASC, period_start ASC");
}

// The join keeps only statements that really have rows in `transactions`, whatever their stored
// count says, and DISTINCT folds an account's many statements and transactions into one key.
std::vector<std::string> listTransactionAccounts(DatabaseService& service) {
  Database& db = service.getDatabase();
  std::vector<std::string> out;
  db.each(
      "SELECT DISTINCT s.institution || ' \u2022\u2022\u2022' || s.account_last_four AS "
      "account_key "
      "FROM statements s JOIN transactions t ON t.statement_id = s.id "
      "ORDER BY account_key ASC",
      {}, [&](const Row& row) { out.push_back(row.text(0)); });
  return out;
}

std::optional<Statement> findImportedStatementByHash(DatabaseService& service,
                                                     const std::string& hash) {
  Database& db = service.getDatabase();
  // Statements saved without a hash hold "" in this field, so searching for "" could report an
  // unrelated file as already imported.
  if (hash.empty()) return std::nullopt;
  // The count condition skips statements that were read but not imported, or were cleared since,
  // so their files can be imported again. This is why transaction_count has to follow the real
  // rows.
  auto rows = selectStatements(
      db, "WHERE file_hash = $1 AND transaction_count > 0 ORDER BY imported_at DESC LIMIT 1",
      {hash});
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

void updateStatement(DatabaseService& service, const std::string& id,
                     const StatementUpdate& fields) {
  Database& db = service.getDatabase();
  UpdateBuilder update("statements");
  if (fields.institution) update.set("institution", *fields.institution);
  if (fields.accountLastFour) update.set("account_last_four", *fields.accountLastFour);
  if (fields.periodStart) update.set("period_start", *fields.periodStart);
  if (fields.periodEnd) update.set("period_end", *fields.periodEnd);
  if (fields.openingBalance) update.set("opening_balance", *fields.openingBalance);
  if (fields.closingBalance) update.set("closing_balance", *fields.closingBalance);
  if (fields.transactionCount) update.set("transaction_count", *fields.transactionCount);
  if (fields.currency) update.set("currency", *fields.currency);
  if (fields.accountKind) update.set("account_kind", *fields.accountKind);
  if (fields.balanceCheck) update.set("balance_check", *fields.balanceCheck);
  // Two levels of optional: an unset outer one leaves the column alone, while a set outer one
  // holding none writes NULL. A statement that now balances can lose its old difference this way.
  if (fields.balanceDifference) update.set("balance_difference", *fields.balanceDifference);
  update.run(db, id);
}

// Both statements share one transaction, because a count left above 0 with the rows gone would
// make findImportedStatementByHash treat the file as still imported.
void clearStatementTransactions(DatabaseService& service, const std::string& id) {
  Database& db = service.getDatabase();
  db.transaction([&] {
    db.execute("DELETE FROM transactions WHERE statement_id = $1", {id});
    db.execute("UPDATE statements SET transaction_count = 0 WHERE id = $1", {id});
  });
}

void deleteStatementWithTransactions(DatabaseService& service, const std::string& id) {
  Database& db = service.getDatabase();
  db.transaction([&] {
    // The transactions go first because the foreign key refuses to delete a statement that rows
    // still point to.
    db.execute("DELETE FROM transactions WHERE statement_id = $1", {id});
    db.execute("DELETE FROM statements WHERE id = $1", {id});
  });
}

void deleteStatement(DatabaseService& service, const std::string& id) {
  Database& db = service.getDatabase();
  db.execute("DELETE FROM statements WHERE id = $1", {id});
}

StoreCounts countAll(DatabaseService& service) {
  Database& db = service.getDatabase();
  StoreCounts counts;
  counts.totalStatements = db.selectInteger("SELECT COUNT(*) FROM statements").value_or(0);
  counts.totalTransactions = db.selectInteger("SELECT COUNT(*) FROM transactions").value_or(0);
  return counts;
}

int64_t countStatementTransactions(DatabaseService& service, const std::string& id) {
  Database& db = service.getDatabase();
  return db.selectInteger("SELECT COUNT(*) FROM transactions WHERE statement_id = $1", {id})
      .value_or(0);
}

std::vector<std::string> listStatementIds(DatabaseService& service) {
  Database& db = service.getDatabase();
  std::vector<std::string> ids;
  db.each("SELECT id FROM statements", {}, [&](const Row& row) { ids.push_back(row.text(0)); });
  return ids;
}

}  // namespace kesto
