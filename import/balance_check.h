#pragma once

#include <optional>
#include <string>
#include <vector>

#include "import/parsed_statement.h"

namespace kesto {

// Amounts closer than this count as the same.
inline constexpr double kBalanceTolerance = 0.005;

enum class BalanceStatus { Balanced, Off, NoBalances, NotChecked };
// "balanced", "off", "no_balances", "not_checked", as stored with the statement.
std::string_view balanceStatusText(BalanceStatus status);
BalanceStatus parseBalanceStatus(std::string_view text);  // anything else: not checked

// One row of the statement as the check sees it; amounts in the statement's currency, signed
// as stored (negative is money out).
struct BalanceRow {
  std::string merchant;
  double amount = 0;
  bool included = false;          // would be saved
  bool deselected = false;        // the user took it out
  bool skippedDuplicate = false;  // selected, but its duplicate is skipped
  std::optional<PrintedSide> side;
  bool payment = false;  // a card payment
  bool fee = false;      // a fee or charge
};

// What the statement prints that the rows are checked against.
struct BalanceStatementFacts {
  double openingBalance = 0;
  double closingBalance = 0;
  std::optional<AccountKind> kind;  // none: the one under which the rows add up, else guessed
  std::string currency;
  PrintedTotals totals;
  std::vector<PageAmounts> pages;
  // Pages whose reading gave no rows, and notes on the reading ("Pages 7–9 gave no rows: the
  // model could not read them."), which come first among the causes.
  std::vector<int> unreadPages;
  std::vector<std::string> readingNotes;
};

// A printed total that the rows do not make.
struct TotalMismatch {
  std::string name;  // "Total purchases"
  double printed = 0;
  double fromRows = 0;
};

struct BalanceCheck {
  BalanceStatus status = BalanceStatus::NotChecked;
  AccountKind kind = AccountKind::Card;
  // The sum of rows missing for the balances to agree, signed as rows are: a dropped £12
  // purchase gives −12. 0 unless off.
  double difference = 0;
  // The likely causes the check can see, as sentences for the user.
  std::vector<std::string> causes;
  std::vector<TotalMismatch> totals;
};

// Opening balance plus the included rows against the closing balance, within half a cent: a
// card's balance grows with purchases (closing = opening − rows), a bank account's shrinks
// (closing = opening + rows). A statement whose opening and closing balances are both 0
// printed none. The printed totals are compared as well: total debits and credits (the
// money out and in), payments, fees, interest (rows whose merchant names interest) and
// purchases (debits less fees and interest). The reading notes are causes whenever the
// balances do not show the statement balanced (also when it prints none).
BalanceCheck checkBalances(const BalanceStatementFacts& facts, const std::vector<BalanceRow>& rows);

// "Balanced", "Off by £3.00", "No balances printed" or "Not checked".
std::string balanceCheckTitle(BalanceStatus status, double difference, const std::string& currency);

}  // namespace kesto
