/*
 * Turns one statement of a review and its current rows into the input of checkBalances and returns
 * that function's verdict. The statement's printed facts are passed on unchanged, while each of
 * its rows is reduced to an amount and flags saying whether it counts and, if not, why. Nothing in
 * the review is changed, so the check can be repeated after any edit.
 */
#include "import/review_balance.h"

#include <algorithm>

#include "categorization/category_rules.h"
#include "common/text.h"

namespace kesto {
namespace {

constexpr std::string_view kFeesChargesId = "fees_charges";

// The fixed id matches at once; any other id is looked up and its category's name compared
// ignoring case. An id not in the list is no fee.
bool isFeeCategory(const std::vector<Category>& categories, const std::string& id) {
  if (id == kFeesChargesId) return true;
  for (const Category& c : categories) {
    if (c.id == id) return toUpperCase(c.name) == "FEES & CHARGES";
  }
  return false;
}

}  // namespace

BalanceCheck checkReviewStatement(const ReviewState& review, const ReviewStatement& statement) {
  const auto paymentIds = creditCardPaymentCategoryIds(review.categories());
  BalanceStatementFacts facts{statement.openingBalance, statement.closingBalance,
                              statement.accountKind,    statement.currency,
                              statement.printedTotals,  statement.pages,
                              statement.unreadPages,    statement.readingNotes};
  // Rows start unchosen: until the user chooses any, the check covers every extracted row
  // (duplicates set to be skipped aside), which is what the model may have got wrong.
  const auto& all = review.transactions();
  const bool noneChosen = std::none_of(all.begin(), all.end(), [&](const ReviewRow& r) {
    return r.statementId == statement.statementId && r.selected;
  });
  std::vector<BalanceRow> rows;
  for (const ReviewRow& r : all) {
    if (r.statementId != statement.statementId) continue;
    const bool skipped = r.duplicate && r.duplicate->resolution == DuplicateResolution::Skip;
    BalanceRow row;
    row.merchant = r.merchant;
    row.amount = r.statementAmount;
    // Exactly one of included, deselected and skippedDuplicate is true for a row. An unselected
    // row with a skipped duplicate is a skipped duplicate while nothing is chosen, but counts as
    // deselected once another row of the statement is selected.
    row.included = noneChosen ? !skipped : r.isImportable();
    row.deselected = !noneChosen && !r.selected;
    row.skippedDuplicate = (noneChosen || r.selected) && skipped;
    row.side = r.side;
    row.payment = paymentIds.contains(r.categoryId);
    row.fee = isFeeCategory(review.categories(), r.categoryId);
    rows.push_back(std::move(row));
  }
  return checkBalances(facts, rows);
}

}  // namespace kesto
