#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "currency/foreign_amount.h"

namespace kesto {

// One transaction as the language model extracted it. Field names are those of the reply.
struct ParsedTransaction {
  std::string date;  // "YYYY-MM-DD"
  std::string merchant;
  std::string description;                      // "" when it would repeat the merchant
  double amount = 0;                            // signed, account currency: negative = money out
  std::string category;                         // an existing category's name or a suggested one
  double confidence = 0;                        // 0.0 to 1.0
  std::optional<std::string> originalCurrency;  // ISO 4217 code of a foreign row
  std::optional<double> originalAmount;         // the foreign amount
  std::optional<ForeignAmountSource> amountSource;  // how `amount` relates to it
  std::optional<double> exchangeRate;               // set by the currency pass only
  // The bank's own id of a row read from a bank file; never read from a model's reply.
  std::optional<std::string> bankReference;

  bool operator==(const ParsedTransaction&) const = default;
};

// One statement as the language model extracted it.
struct ParsedStatement {
  std::string institution;
  std::string accountLastFour;  // "" when none is visible
  std::string periodStart;      // "YYYY-MM-DD" or ""
  std::string periodEnd;        // "YYYY-MM-DD" or ""
  double openingBalance = 0;
  double closingBalance = 0;
  std::vector<ParsedTransaction> transactions;  // in the order of the reply

  bool operator==(const ParsedStatement&) const = default;

  // camelCase fields in the reply's order; unset optional fields are left out.
  OrderedJson toJson() const;
  // Throws kesto::Error with the validation text when the value is not a valid statement.
  // Null optional fields read as unset; fields it does not know are ignored.
  static ParsedStatement fromJson(const OrderedJson& json);
  static ParsedStatement fromJson(const Json& json);
};

// The fields the currency pass reads and writes, copied out of the transactions and back.
std::vector<ForeignAmount> foreignAmountsOf(const std::vector<ParsedTransaction>& transactions);
void applyForeignAmounts(std::vector<ParsedTransaction>& transactions,
                         const std::vector<ForeignAmount>& resolved);

}  // namespace kesto
