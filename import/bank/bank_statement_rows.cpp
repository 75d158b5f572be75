/*
 * Converts a statement read from a bank file into the form the review takes, keeping the rows in
 * their order. Optional values the file did not give are not set, so the defaults of the target
 * types stand for them.
 */
#include "import/bank/bank_statement_rows.h"

#include <cmath>

namespace kesto {

ParsedStatement parsedStatementOf(const BankStatement& statement) {
  ParsedStatement parsed;
  parsed.institution = statement.institution;
  parsed.accountLastFour = statement.accountLastFour;
  parsed.periodStart = statement.periodStart;
  parsed.periodEnd = statement.periodEnd;
  parsed.currency = statement.currency;
  parsed.sourceFormat = std::string(bankFileFormatName(statement.format));
  // An Unknown kind matches neither line and leaves the default kind in place.
  if (statement.accountKind == BankAccountKind::Card) parsed.accountKind = AccountKind::Card;
  if (statement.accountKind == BankAccountKind::Bank) parsed.accountKind = AccountKind::Bank;
  // The balance check needs both ends: a file with only its closing balance (OFX prints the
  // ledger balance alone) is checked as one without balances, never as one that is off.
  if (statement.openingBalance && statement.closingBalance) {
    parsed.openingBalance = *statement.openingBalance;
    parsed.closingBalance = *statement.closingBalance;
  }
  parsed.transactions.reserve(statement.rows.size());
  for (const BankRow& row : statement.rows) {
    ParsedTransaction t;
    t.date = row.date;
    t.merchant = row.payee.empty() ? row.memo : row.payee;
    if (t.merchant.empty()) t.merchant = "Unknown";
    // Compared with the merchant after the fallbacks above, so a memo that stood in for a missing
    // payee is not repeated as the description.
    t.description = row.memo == t.merchant ? std::string() : row.memo;
    t.amount = row.amount;
    t.confidence = 1.0;
    if (row.originalCurrency && row.originalAmount) {
      t.originalCurrency = row.originalCurrency;
      t.originalAmount = std::abs(*row.originalAmount);
      // The signed amounts are compared, not the absolute one just stored. A row of -20 with an
      // original of -20 was never converted and is ForeignOnly; -18.40 with an original of -20 is
      // StatementConverted.
      t.amountSource = row.amount == *row.originalAmount ? ForeignAmountSource::ForeignOnly
                                                         : ForeignAmountSource::StatementConverted;
    }
    if (!row.reference.empty()) t.bankReference = row.reference;
    parsed.transactions.push_back(std::move(t));
  }
  return parsed;
}

}  // namespace kesto
