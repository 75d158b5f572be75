#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "storage/database_service.h"

namespace kesto {

// One row of table `statements`: one imported statement file.
struct Statement {
  std::string id;
  std::string fileName;
  std::string filePath;
  std::string institution;      // "" until the import is committed
  std::string accountLastFour;  // "" until the import is committed
  std::string periodStart;      // "yyyy-MM-dd" or ""
  std::string periodEnd;
  double openingBalance = 0;
  double closingBalance = 0;
  int64_t transactionCount = 0;  // 0: read but not (or no longer) imported
  std::string importedAt;
  std::string rawText;
  std::string fileHash;     // lower-case hexadecimal SHA-256 of the file, or ""
  std::string currency;     // ISO 4217 code of the statement's own currency; "" until known
  std::string accountKind;  // "card", "bank" or "" when not known
  // Whether the rows add up to the balances when it was saved: "balanced", "off",
  // "no_balances" or "not_checked"; with "off", by how much (statement currency).
  std::string balanceCheck = "not_checked";
  std::optional<double> balanceDifference;

  Json toJson() const;
  static Statement fromJson(const Json& json);
};

// "<institution> •••<last four>": the key custom account names are stored under.
std::string accountKey(const std::string& institution, const std::string& accountLastFour);

// The fields `updateStatement` may change; each is written only when set.
struct StatementUpdate {
  std::optional<std::string> institution;
  std::optional<std::string> accountLastFour;
  std::optional<std::string> periodStart;
  std::optional<std::string> periodEnd;
  std::optional<double> openingBalance;
  std::optional<double> closingBalance;
  std::optional<int64_t> transactionCount;
  std::optional<std::string> currency;
  std::optional<std::string> accountKind;
  std::optional<std::string> balanceCheck;
  std::optional<std::optional<double>> balanceDifference;  // an inner none clears it

  // Absent and null fields stay unset.
  static StatementUpdate fromJson(const Json& json);
};

struct StoreCounts {
  int64_t totalStatements = 0;
  int64_t totalTransactions = 0;
  Json toJson() const;
};

// The store over table `statements`. Every function starts with `getDatabase()` and passes a
// database failure on as kesto::Error. Writes of several statements run in one SQL
// transaction: a failure half-way leaves the data as it was.

void insertStatement(DatabaseService& service, const Statement& statement);
std::optional<Statement> getStatement(DatabaseService& service, const std::string& id);
// Newest import first.
std::vector<Statement> listStatements(DatabaseService& service);
std::vector<Statement> listRecentStatements(DatabaseService& service, int64_t limit);
// Statements with an institution and last four digits, by institution, last four digits and
// period start.
std::vector<Statement> listAccountStatements(DatabaseService& service);
// The distinct account keys of the statements that have at least one transaction, ascending.
std::vector<std::string> listTransactionAccounts(DatabaseService& service);
// The newest statement with this hash that still has transactions; none for an empty hash
// (without a query).
std::optional<Statement> findImportedStatementByHash(DatabaseService& service,
                                                     const std::string& hash);
// One UPDATE of the fields that are set; nothing runs when none is.
void updateStatement(DatabaseService& service, const std::string& id,
                     const StatementUpdate& fields);
// Deletes the statement's transactions and sets its transaction count to 0.
void clearStatementTransactions(DatabaseService& service, const std::string& id);
// Deletes the statement's transactions, then the statement.
void deleteStatementWithTransactions(DatabaseService& service, const std::string& id);
// Deletes the statement row only; fails on the foreign key while transactions point to it.
void deleteStatement(DatabaseService& service, const std::string& id);
StoreCounts countAll(DatabaseService& service);
// The number of transactions that point to the statement.
int64_t countStatementTransactions(DatabaseService& service, const std::string& id);
// Every statement's id, without reading the rows.
std::vector<std::string> listStatementIds(DatabaseService& service);

}  // namespace kesto
