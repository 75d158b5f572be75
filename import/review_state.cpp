/*
 * Holds the review in memory between reading statements and saving them: setReviewData fills it,
 * the user's edits change rows in place, and the commit reads the importable ones. Edits to a
 * single row find it by tempId, while bulk edits walk the rows and mostly act on the selected
 * flag. Each row carries two amounts, one converted and one in the statement's currency, and
 * changes to either must keep them in step. After a change of statement currency the order is
 * setStatementCurrency, rowsToConvert, then applyConversion with the converted rows. The account
 * choice is kept apart from the rows, and its edits do nothing until a selection has been set.
 */
#include "import/review_state.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "categorization/category_rules.h"
#include "common/text.h"

namespace kesto {
namespace {

// An amount typed into the cell: text that reads wholly as a finite number; none otherwise.
std::optional<double> amountValue(const std::string& typed) {
  const std::string text = trimWhiteSpace(typed);
  if (text.empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    const double number = std::stod(text, &used);
    // std::stod stops at the first character it can't use, so "12abc" gives 12 with used at 2 of 5
    // and is refused. It also accepts "inf" and "nan", which the finite test turns away.
    if (used != text.size() || !std::isfinite(number)) return std::nullopt;
    return number;
  } catch (const std::exception&) {
    // std::stod throws both when no number starts the text and when the number is out of range for
    // a double; either way the cell counts as unreadable.
    return std::nullopt;
  }
}

}  // namespace

bool ReviewRow::isImportable() const {
  return selected && (!duplicate || duplicate->resolution != DuplicateResolution::Skip);
}

AccountSelection proposeAccount(const std::vector<ExistingAccount>& accounts,
                                const std::string& institution, const std::string& lastFour) {
  AccountSelection s;
  s.existingAccounts = accounts;
  s.newInstitution = institution;
  s.newAccountLastFour = lastFour;
  const std::string wanted = toUpperCase(institution);
  const ExistingAccount* exact = nullptr;
  const ExistingAccount* sameDigits = nullptr;
  for (const ExistingAccount& a : accounts) {
    // The digits must match before the institution is looked at. With stored accounts A 1234 and B
    // 1234, a statement from "b" 1234 selects B, while one from "c" 1234 proposes a new account
    // and suggests A, the first with those digits.
    if (a.accountLastFour != lastFour) continue;
    if (!sameDigits) sameDigits = &a;
    if (!exact && toUpperCase(a.institution) == wanted) exact = &a;
  }
  if (exact) {
    s.mode = AccountMode::Existing;
    s.existingAccountKey = exact->accountKey;
    s.suggestedAccount = *exact;
  } else {
    s.mode = AccountMode::New;
    if (sameDigits) s.suggestedAccount = *sameDigits;
  }
  return s;
}

// The pointer leads into rows_, so it is good only until rows are removed or replaced. Null means
// no row has this id, which callers must test for.
ReviewRow* ReviewState::row(const std::string& tempId) {
  auto it = std::find_if(rows_.begin(), rows_.end(),
                         [&](const ReviewRow& r) { return r.tempId == tempId; });
  return it == rows_.end() ? nullptr : &*it;
}

void ReviewState::setReviewData(std::vector<ReviewStatement> statements,
                                std::vector<ReviewRow> rows, std::vector<Category> categories,
                                std::string startedAt, int64_t parsedTransactionCount) {
  statements_ = std::move(statements);
  rows_ = std::move(rows);
  categories_ = std::move(categories);
  startedAt_ = std::move(startedAt);
  parsedTransactionCount_ = parsedTransactionCount;
  // The outcome of an earlier save and a pending correction question belong to the rows just
  // replaced, so they go too. The account selection is not touched here; it has its own setter.
  saveStatus_ = SaveStatus::Idle;
  saveProgress_.reset();
  saveError_.reset();
  successSummary_.reset();
  correctionPrompt_.reset();
}

void ReviewState::toggleTransactionSelected(const std::string& tempId) {
  if (ReviewRow* r = row(tempId)) r->selected = !r->selected;
}

// One unselected row is enough to select them all: with two of three selected, the first call
// selects the third and the next call clears all three.
void ReviewState::toggleAllSelected() {
  const bool all =
      std::all_of(rows_.begin(), rows_.end(), [](const ReviewRow& r) { return r.selected; });
  for (ReviewRow& r : rows_) r.selected = !all;
}

// Adds to the selection: rows already selected stay so, unlike in selectNonDuplicates and
// selectByPaymentType, which set the flag of every row anew.
void ReviewState::selectLowConfidence() {
  for (ReviewRow& r : rows_) {
    if (r.isLowConfidence()) r.selected = true;
  }
}

void ReviewState::selectNonDuplicates() {
  // Any duplicate is deselected, even one whose resolution is Import or Replace.
  for (ReviewRow& r : rows_) r.selected = !r.duplicate;
}

void ReviewState::selectByPaymentType(bool payments) {
  // The id set is built once before the loop; calling isPayment for each row would build it again
  // every time.
  const auto ids = creditCardPaymentCategoryIds(categories_);
  for (ReviewRow& r : rows_) r.selected = ids.contains(r.categoryId) == payments;
}

void ReviewState::updateTransactionField(const std::string& tempId, ReviewField field,
                                         const std::string& value) {
  ReviewRow* r = row(tempId);
  if (!r) return;
  switch (field) {
    case ReviewField::Date:
      r->date = value;
      break;
    case ReviewField::Merchant:
      r->merchant = value;
      break;
    case ReviewField::Category:
      setCategory(*r, value);
      break;
    case ReviewField::Amount:
      if (const std::optional<double> amount = amountValue(value)) {
        // The statement's amount follows at the rate the row was converted with.
        r->statementAmount =
            r->amount == 0 || r->statementAmount == r->amount
                ? *amount
                : std::round(r->statementAmount * (*amount / r->amount) * 100) / 100;
        r->amount = *amount;
        r->reimbursedAmount = 0;
      }
      break;
  }
  // Editing ends even when the typed amount was refused, so the cell then shows the old value
  // again.
  r->editingField.reset();
}

void ReviewState::bulkUpdateCategory(const std::string& categoryId) {
  for (ReviewRow& r : rows_) {
    if (r.selected) setCategory(r, categoryId);
  }
}

void ReviewState::removeSelectedTransactions() {
  std::erase_if(rows_, [](const ReviewRow& r) { return r.selected; });
}

void ReviewState::setDuplicateResolution(const std::string& tempId,
                                         DuplicateResolution resolution) {
  ReviewRow* r = row(tempId);
  if (r && r->duplicate) r->duplicate->resolution = resolution;
}

void ReviewState::setCorrectionPrompt(std::optional<CorrectionPrompt> prompt) {
  correctionPrompt_ = std::move(prompt);
}

void ReviewState::applyCorrectionToAll(const std::string& merchantNormalized,
                                       const std::string& categoryId) {
  for (ReviewRow& r : rows_) {
    // Matches on the normalized merchant whether or not the row is selected.
    if (r.merchantNormalized == merchantNormalized) setCategory(r, categoryId);
  }
}

void ReviewState::applyLearnedRule(const std::string& ruleId, const std::string& merchantNormalized,
                                   const std::string& categoryId) {
  for (ReviewRow& r : rows_) {
    if (r.merchantNormalized != merchantNormalized && r.matchedRuleId != ruleId) continue;
    // Written directly and not through setCategory, which would clear the rule id of a row whose
    // category changes.
    r.categoryId = categoryId;
    r.matchedRuleId = ruleId;
  }
}

void ReviewState::setCategory(ReviewRow& r, const std::string& categoryId) {
  // Picking the category the row already has is no change, so a rule badge stays.
  if (r.categoryId == categoryId) return;
  r.categoryId = categoryId;
  r.matchedRuleId.reset();  // the user chose this category, not the rule
}

void ReviewState::setSaveStatus(SaveStatus status) {
  saveStatus_ = status;
}
void ReviewState::setSaveProgress(std::optional<SaveProgress> progress) {
  saveProgress_ = progress;
}
void ReviewState::setSuccessSummary(std::optional<SuccessSummary> summary) {
  successSummary_ = summary;
}
void ReviewState::setSaveError(std::optional<std::string> error) {
  saveError_ = std::move(error);
}
void ReviewState::setAccountSelection(std::optional<AccountSelection> selection) {
  accountSelection_ = std::move(selection);
}

void ReviewState::selectExistingAccount(const std::string& key) {
  if (!accountSelection_) return;
  // The key is stored without looking it up in existingAccounts; chosenAccount falls back to the
  // first statement's account if none has it.
  accountSelection_->mode = AccountMode::Existing;
  accountSelection_->existingAccountKey = key;
}

void ReviewState::switchToNewAccount() {
  if (!accountSelection_) return;
  accountSelection_->mode = AccountMode::New;
  // Only the key is dropped: the institution and digits proposed or typed for a new account are
  // still there.
  accountSelection_->existingAccountKey.reset();
}

void ReviewState::updateNewAccountField(NewAccountField field, const std::string& value) {
  if (!accountSelection_) return;
  if (field == NewAccountField::Institution) {
    accountSelection_->newInstitution = value;
    return;
  }
  std::string digits;
  for (char c : value) {
    // Takes the first four ASCII digits and passes over everything else, so "x98-7654" becomes
    // "9876". Fewer than four are kept as they are.
    if (c >= '0' && c <= '9' && digits.size() < 4) digits.push_back(c);
  }
  accountSelection_->newAccountLastFour = digits;
}

// Assigning a fresh state clears everything, including the account selection that setReviewData
// leaves alone.
void ReviewState::resetReview() {
  *this = ReviewState();
}

void ReviewState::setEditingField(const std::string& tempId, std::optional<ReviewField> field) {
  if (ReviewRow* r = row(tempId)) r->editingField = field;
}

void ReviewState::updateMerchantNormalized(const std::string& tempId,
                                           const std::string& merchantNormalized) {
  if (ReviewRow* r = row(tempId)) r->merchantNormalized = merchantNormalized;
}

void ReviewState::setTransactionReimbursedAmount(const std::string& tempId, double amount) {
  if (ReviewRow* r = row(tempId)) r->reimbursedAmount = amount;
}

void ReviewState::bulkSetReimbursed() {
  for (ReviewRow& r : rows_) {
    // amount is negative for an expense but the reimbursement is stored positive: -42.50 gets
    // 42.50, the full sum. Selected income is left alone.
    if (r.selected && r.isExpense()) r.reimbursedAmount = std::fabs(r.amount);
  }
}

void ReviewState::setStatementCurrency(const std::string& code) {
  for (ReviewStatement& s : statements_) {
    s.currency = code;
    s.currencyNeedsConfirmation = false;
  }
}

std::vector<std::string> ReviewState::rowsToConvert(std::vector<ForeignAmount>& rows) const {
  std::vector<std::string> ids;
  rows.clear();
  for (const ReviewRow& r : rows_) {
    ForeignAmount row;
    // Starting from the extracted values keeps a repeated conversion from building on an already
    // converted amount. A row without them offers statementAmount, since amount may already be in
    // another currency.
    if (r.extracted) {
      row = *r.extracted;
    } else {
      row.date = r.date;
      row.amount = r.statementAmount;
      row.confidence = r.confidence;
    }
    rows.push_back(std::move(row));
    // Ids and amounts are pushed together, so index i means the same row in both lists;
    // applyConversion relies on this.
    ids.push_back(r.tempId);
  }
  return ids;
}

void ReviewState::applyConversion(const std::vector<std::string>& tempIds,
                                  const std::vector<ForeignAmount>& converted) {
  for (std::size_t i = 0; i < tempIds.size() && i < converted.size(); ++i) {
    ReviewRow* r = row(tempIds[i]);
    if (!r) continue;
    const ForeignAmount& c = converted[i];
    r->amount = c.amount;
    // Without a separate statement amount the converted one serves for both, as for a row that
    // needed no conversion.
    r->statementAmount = c.statementAmount.value_or(c.amount);
    r->originalCurrency = c.originalCurrency;
    r->originalAmount = c.originalAmount;
    r->exchangeRate = c.exchangeRate;
    r->confidence = c.confidence;
    // The reimbursement was set against the previous amount, so it doesn't carry over to the new
    // one.
    r->reimbursedAmount = 0;
  }
}

bool ReviewState::isPayment(const ReviewRow& r) const {
  return creditCardPaymentCategoryIds(categories_).contains(r.categoryId);
}

int64_t ReviewState::importableCount() const {
  return std::count_if(rows_.begin(), rows_.end(),
                       [](const ReviewRow& r) { return r.isImportable(); });
}

std::optional<std::string> reviewQueueLabel(int64_t total, std::size_t pending) {
  if (total <= 1) return std::nullopt;
  // The cast keeps the subtraction signed. With total 3 and pending 1 the label reads "Statement 2
  // of 3".
  return "Statement " + std::to_string(total - static_cast<int64_t>(pending)) + " of " +
         std::to_string(total);
}

}  // namespace kesto
