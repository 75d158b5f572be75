/*
 * Derives accounts from the stored statements and keeps custom names for them. listAccounts works
 * out the accounts from distinct institution and last-four pairs, and the key it builds for each
 * is what links an account to its row in account_names. The name functions do not check that a key
 * belongs to a listed account.
 */
#include "storage/account_store.h"

#include "storage/statement_store.h"

namespace kesto {

Json Account::toJson() const {
  return Json{{"institution", institution},
              {"accountLastFour", accountLastFour},
              {"accountKey", accountKey}};
}

std::map<std::string, std::string> loadAccountNames(DatabaseService& service) {
  Database& db = service.getDatabase();
  std::map<std::string, std::string> names;
  // Columns are read by position, so the SELECT order and the indexes must change together.
  db.each("SELECT account_key, custom_name FROM account_names", {},
          [&](const Row& row) { names[row.text(0)] = row.text(1); });
  return names;
}

void saveAccountName(DatabaseService& service, const std::string& accountKey,
                     const std::string& name) {
  Database& db = service.getDatabase();
  db.execute("INSERT OR REPLACE INTO account_names (account_key, custom_name) VALUES ($1, $2)",
             {accountKey, name});
}

void deleteAccountName(DatabaseService& service, const std::string& accountKey) {
  Database& db = service.getDatabase();
  // A key without a stored name matches no row, and the call then changes nothing.
  db.execute("DELETE FROM account_names WHERE account_key = $1", {accountKey});
}

std::vector<Account> listAccounts(DatabaseService& service) {
  Database& db = service.getDatabase();
  std::vector<Account> out;
  // A NULL institution or last four is dropped as well as an empty one, since NULL != '' is not
  // true in SQL.
  db.each(
      "SELECT DISTINCT institution, account_last_four FROM statements "
      "WHERE institution != '' AND account_last_four != '' "
      "ORDER BY institution ASC, account_last_four ASC",
      {}, [&](const Row& row) {
        Account a{row.text(0), row.text(1), {}};
        // The key is built from the fields just read, so it is set after the Account exists.
        a.accountKey = accountKey(a.institution, a.accountLastFour);
        out.push_back(std::move(a));
      });
  return out;
}

std::optional<std::string> accountCurrency(DatabaseService& service, const std::string& institution,
                                           const std::string& accountLastFour) {
  Database& db = service.getDatabase();
  std::optional<std::string> currency;
  // The currency filter applies before LIMIT 1: if the March statement has none and February has
  // EUR, the result is EUR. For equal period ends the later import wins.
  db.each(
      "SELECT currency FROM statements "
      "WHERE LOWER(institution) = LOWER($1) AND account_last_four = $2 AND currency != '' "
      "ORDER BY period_end DESC, imported_at DESC LIMIT 1",
      {institution, accountLastFour}, [&](const Row& row) { currency = row.text(0); });
  return currency;
}

}  // namespace kesto
