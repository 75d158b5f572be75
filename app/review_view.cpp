/*
 * Builds the page's copy of a review from the core's state, without changing that state or keeping
 * anything between calls. The public function walks the rows once, turning them into view rows
 * while it gathers the counts, the flags and the selected total. It then copies the review-wide
 * fields across and runs the balance check for each statement. Helpers format the amounts, so the
 * page receives finished texts beside the raw values.
 */
#include "app/review_view.h"

#include <cmath>
#include <cstdint>

#include "categorization/category_rules.h"
#include "currency/currency_format.h"
#include "import/review_balance.h"
#include "import/statement_labels.h"

namespace kesto {
namespace {

// Whether a row is a payment depends on the review's category list, which a row does not hold, so
// the caller works it out and passes it in.
contract::ReviewRow rowView(const ReviewRow& r, bool payment) {
  contract::ReviewRow view;
  view.tempId = r.tempId;
  view.statementId = r.statementId;
  view.date = r.date;
  view.merchant = r.merchant;
  view.merchantNormalized = r.merchantNormalized;
  view.description = r.description;
  view.amount = r.amount;
  view.categoryId = r.categoryId;
  view.confidence = r.confidence;
  view.selected = r.selected;
  view.matchedRuleId = r.matchedRuleId;
  view.duplicate = r.duplicate;
  view.editingField = r.editingField;
  view.originalCurrency = r.originalCurrency;
  view.originalAmount = r.originalAmount;
  view.exchangeRate = r.exchangeRate;
  view.reimbursedAmount = r.reimbursedAmount;
  view.amountText = formatCurrency(r.amount);
  view.foreignLine = foreignLine(r.originalCurrency, r.originalAmount, r.exchangeRate);
  view.isImportable = r.isImportable();
  view.isLowConfidence = r.isLowConfidence();
  view.isPayment = payment;
  view.isExpense = r.isExpense();
  return view;
}

contract::BalanceCheckView checkView(const ReviewState& review, const ReviewStatement& statement) {
  const BalanceCheck check = checkReviewStatement(review, statement);
  contract::BalanceCheckView view;
  view.statementId = statement.statementId;
  view.status = check.status;
  // The title and both totals use the statement's own currency, so that they can be compared with
  // the printed statement; the rows' amount texts pass no currency.
  view.title = balanceCheckTitle(check.status, check.difference, statement.currency);
  view.kind = check.kind;
  view.causes = check.causes;
  for (const TotalMismatch& total : check.totals) {
    view.totals.push_back({total.name, formatCurrency(total.printed, statement.currency),
                           formatCurrency(total.fromRows, statement.currency)});
  }
  return view;
}

}  // namespace

contract::ReviewState reviewView(const ReviewState& review, std::optional<std::string> queueLabel,
                                 bool converting) {
  contract::ReviewState view;
  view.statements = review.statements();
  // Looked up once before the loop, since the categories are the same for all rows.
  const auto paymentIds = creditCardPaymentCategoryIds(review.categories());
  // Added up in whole cents, so that many rows do not gather a floating-point error.
  int64_t selectedCents = 0;
  for (const ReviewRow& r : review.transactions()) {
    const bool payment = paymentIds.contains(r.categoryId);
    view.transactions.push_back(rowView(r, payment));
    view.selectedCount += r.selected ? 1 : 0;
    // Rounding comes before adding: 10.10 and 20.20 become 1010 and 2020 cents, and 3030 is shown
    // as 30.30. Halves round away from zero, so -0.125 counts as -13 cents.
    if (r.selected) selectedCents += std::llround(r.amount * 100.0);
    view.importableCount += r.isImportable() ? 1 : 0;
    view.hasDuplicates = view.hasDuplicates || r.duplicate.has_value();
    view.hasLowConfidence = view.hasLowConfidence || r.isLowConfidence();
    view.hasPayments = view.hasPayments || payment;
  }
  view.selectedTotalText = formatCurrency(static_cast<double>(selectedCents) / 100.0);
  view.categories = review.categories();
  view.correctionPrompt = review.correctionPrompt();
  view.saveStatus = review.saveStatus();
  view.saveProgress = review.saveProgress();
  view.successSummary = review.successSummary();
  view.saveError = review.saveError();
  view.accountSelection = review.accountSelection();
  view.startedAt = review.startedAt();
  view.parsedTransactionCount = review.parsedTransactionCount();
  // With no account selection the label keeps its default.
  if (const auto& selection = review.accountSelection()) {
    view.newAccountLabel =
        formatAccountName(selection->newInstitution, selection->newAccountLastFour);
  }
  view.queueLabel = std::move(queueLabel);
  for (const ReviewStatement& statement : review.statements()) {
    view.balanceChecks.push_back(checkView(review, statement));
  }
  view.baseCurrency = baseCurrency();
  view.converting = converting;
  return view;
}

}  // namespace kesto
