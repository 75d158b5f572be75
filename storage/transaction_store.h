#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/json.h"
#include "storage/database_service.h"

namespace kesto {

// One row of table `transactions`: one money movement. Amounts are in the base currency,
// negative for money out.
struct Transaction {
  std::string id;
  std::optional<std::string> statementId;  // none for a manual entry
  std::string date;                        // "yyyy-MM-dd"
  std::string merchant;
  std::string merchantNormalized;
  std::string description;
  double amount = 0;
  std::string category = "uncategorized";  // a category id
  bool isManual = false;
  double confidence = 0;
  std::vector<std::string> tags;
  std::string notes;
  std::string createdAt;
  std::string updatedAt;
  std::optional<std::string> splitFromId;  // the transaction this part was split from
  bool isSplit = false;                    // split into parts; totals skip it
  double reimbursedAmount = 0;
  bool isExcluded = false;
  std::optional<std::string> originalCurrency;  // set together for a foreign-currency row
  std::optional<double> originalAmount;
  std::optional<double> exchangeRate;
  // Written on import only, from a bank file's row id; not part of the JSON forms.
  std::string bankReference;

  Json toJson() const;
  // Absent and null fields take the defaults above; wrong types are refused.
  static Transaction fromJson(const Json& json);
};

// The fields `updateTransactionFields` may change. The plain fields are written only when
// set; the three currency fields are written whenever they are present (the outer optional),
// an inner none writing NULL so a conversion can be removed.
struct TransactionUpdate {
  std::optional<std::string> date;
  std::optional<std::string> merchant;
  std::optional<std::string> merchantNormalized;
  std::optional<std::string> description;
  std::optional<double> amount;
  std::optional<std::string> category;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> notes;
  std::optional<double> reimbursedAmount;
  std::optional<bool> isExcluded;
  std::optional<std::optional<std::string>> originalCurrency;
  std::optional<std::optional<double>> originalAmount;
  std::optional<std::optional<double>> exchangeRate;

  // A plain field that is absent or null stays unset; a currency field that is present is
  // set, to none when it is null.
  static TransactionUpdate fromJson(const Json& json);
};

// The store over table `transactions`. Every function starts with `getDatabase()` and
// passes a database failure on as kesto::Error. Writes of several statements run in one SQL
// transaction: a failure half-way leaves the data as it was. `now` comes from the clock.

// Inserts the record; split_from_id and is_split take their defaults (null, 0).
void insertTransaction(DatabaseService& service, const Transaction& transaction);
// Newest date first. A row whose tags are not a JSON list of texts fails the listing.
// Every column of `transactions`, in the order `transactionFromRow` reads them, for queries
// of other modules that select whole rows.
extern const char* const kTransactionColumns;
Transaction transactionFromRow(const Row& row);
// The tags column: a JSON list of texts. Anything else is refused.
std::vector<std::string> parseTags(std::string_view text);
std::string tagsText(const std::vector<std::string>& tags);

std::vector<Transaction> listTransactions(DatabaseService& service);
// Oldest date first.
std::vector<Transaction> listTransactionsOldestFirst(DatabaseService& service);
// One UPDATE of the set fields plus `updated_at` = now.
void updateTransactionFields(DatabaseService& service, const Clock& clock, const std::string& id,
                             const TransactionUpdate& updates);
// Deletes the row; its statement's count follows.
void deleteTransaction(DatabaseService& service, const std::string& id);
// Deletes `oldId` with the parts split from it and inserts `transaction`, together; the counts
// of the statements concerned follow.
void replaceTransaction(DatabaseService& service, const std::string& oldId,
                        const Transaction& transaction);
// The stored rows that `rest` selects: a WHERE/ORDER BY clause written in the code, with every
// outside value bound through `params`.
std::vector<Transaction> selectTransactionsWhere(DatabaseService& service, const std::string& rest,
                                                 const SqlParams& params);
// The distinct non-empty merchants, ascending.
std::vector<std::string> listDistinctMerchants(DatabaseService& service);
// Marks the parent split and inserts the parts (each with its own id) as rows split from it,
// with created_at = updated_at = now, no reimbursement, not excluded, no currency fields. The
// statement's count takes the parts in.
void splitTransaction(DatabaseService& service, const Clock& clock, const std::string& parentId,
                      const std::vector<Transaction>& parts);
// Erases the user's data: transactions, statements, rules, the insight tables, group
// memberships and categories, then installs the default categories again. Category groups,
// exchange rates, anomalies, account names and settings keep their rows.
void deleteAllData(DatabaseService& service);

}  // namespace kesto
