#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "currency/foreign_amount.h"

namespace kesto {

// How a statement's balance moves with its rows: a card's balance is what is owed, so it
// grows with purchases (negative rows); a bank account's balance shrinks with them.
enum class AccountKind { Card, Bank };
// "card" / "bank", as in the reply and the database.
std::string_view accountKindText(AccountKind kind);
// Nothing for any other text.
std::optional<AccountKind> parseAccountKind(std::string_view text);

// The column a row's amount is printed in (or its "CR" mark).
enum class PrintedSide { Debit, Credit };
std::string_view printedSideText(PrintedSide side);
std::optional<PrintedSide> parsePrintedSide(std::string_view text);

// The totals a statement prints, each when it prints it: positive numbers in the statement's
// currency.
struct PrintedTotals {
  std::optional<double> totalDebits;
  std::optional<double> totalCredits;
  std::optional<double> payments;
  std::optional<double> purchases;
  std::optional<double> fees;
  std::optional<double> interest;

  bool empty() const;
  bool operator==(const PrintedTotals&) const = default;
};

// The amounts printed on one page of the statement's text, as the text shows them
// (positive, two decimals), worked out locally. Page numbers count from 1.
struct PageAmounts {
  int page = 0;
  std::vector<double> amounts;
  bool operator==(const PageAmounts&) const = default;
};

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
  std::optional<PrintedSide> side;                  // the printed column, when the model saw one
  // Set by the currency pass: the signed amount in the statement's currency, and the row as
  // the model gave it (what a change of the statement's currency converts again).
  std::optional<double> statementAmount;
  std::optional<ForeignAmount> extracted;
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
  std::string currency;  // ISO 4217; "" when the model named none
  std::optional<AccountKind> accountKind;
  PrintedTotals printedTotals;
  std::vector<ParsedTransaction> transactions;  // in the order of the reply
  // Worked out locally, never read from a reply: whether the user should confirm the
  // currency, and the amounts of each page the model was shown.
  bool currencyNeedsConfirmation = false;
  std::vector<PageAmounts> pages;
  // A bank file's statement: its format ("CSV", "OFX", …) for the review to name, and the
  // CSV layout key its account is remembered by. Both "" for a PDF.
  std::string sourceFormat;
  std::string bankLayout;
  // Worked out locally too: the pages whose reading gave no rows because the model could not
  // read them, and what the user should know about how the statement was read ("Pages 7–9
  // gave no rows: the model could not read them."), for the review.
  std::vector<int> unreadPages;
  std::vector<std::string> readingNotes;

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
