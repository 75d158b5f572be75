#include "import/bank/bank_statement_rows.h"

#include <cmath>

namespace kesto {

ParsedStatement parsedStatementOf(const BankStatement& statement) {
  ParsedStatement parsed;
  parsed.institution = statement.institution;
  parsed.accountLastFour = statement.accountLastFour;
  parsed.periodStart = statement.periodStart;
  parsed.periodEnd = statement.periodEnd;
  parsed.openingBalance = statement.openingBalance.value_or(0);
  parsed.closingBalance = statement.closingBalance.value_or(0);
  parsed.transactions.reserve(statement.rows.size());
  for (const BankRow& row : statement.rows) {
    ParsedTransaction t;
    t.date = row.date;
    t.merchant = row.payee.empty() ? row.memo : row.payee;
    if (t.merchant.empty()) t.merchant = "Unknown";
    t.description = row.memo == t.merchant ? std::string() : row.memo;
    t.amount = row.amount;
    t.confidence = 1.0;
    if (row.originalCurrency && row.originalAmount) {
      t.originalCurrency = row.originalCurrency;
      t.originalAmount = std::abs(*row.originalAmount);
      t.amountSource = row.amount == *row.originalAmount ? ForeignAmountSource::ForeignOnly
                                                          : ForeignAmountSource::StatementConverted;
    }
    if (!row.reference.empty()) t.bankReference = row.reference;
    parsed.transactions.push_back(std::move(t));
  }
  return parsed;
}

}  // namespace kesto
