#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "storage/database_service.h"

namespace kesto {

// One account seen on the statements, with its key "<institution> •••<last four>".
struct Account {
  std::string institution;
  std::string accountLastFour;
  std::string accountKey;
  Json toJson() const;
};

// Custom display names of accounts (table `account_names`), by account key.
std::map<std::string, std::string> loadAccountNames(DatabaseService& service);
// Inserts or replaces the name of the account.
void saveAccountName(DatabaseService& service, const std::string& accountKey,
                     const std::string& name);
void deleteAccountName(DatabaseService& service, const std::string& accountKey);
// The distinct accounts of all statements with an institution and last four digits, by
// institution then last four digits.
std::vector<Account> listAccounts(DatabaseService& service);
// The currency of the account's newest stored statement that has one (institution compared
// ignoring ASCII case), or none for an account without such a statement.
std::optional<std::string> accountCurrency(DatabaseService& service, const std::string& institution,
                                           const std::string& accountLastFour);

}  // namespace kesto
