#include "import/review_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "categorization/category_rules.h"
#include "common/error.h"
#include "common/text.h"
#include "currency/currency_format.h"
#include "import/statement_labels.h"
#include "storage/json_fields.h"
#include "storage/statement_store.h"

namespace kesto {
namespace {

template <typename T>
Json orNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

const Json& field(const Json& json, const char* name) {
  if (!json.is_object() || !json.contains(name)) {
    throw Error(std::string("Missing field \"") + name + "\"");
  }
  return json.at(name);
}

std::string textField(const Json& json, const char* name) {
  const Json& value = field(json, name);
  if (!value.is_string()) throw Error(std::string("Field \"") + name + "\" must be a text");
  return value.get<std::string>();
}

std::optional<std::string> optionalTextField(const Json& json, const char* name) {
  if (!json.contains(name) || json.at(name).is_null()) return std::nullopt;
  return textField(json, name);
}

AccountOption accountOptionFromJson(const Json& json) {
  return {textField(json, "institution"), textField(json, "accountLastFour"),
          textField(json, "accountKey")};
}

Json rowJson(const ReviewRow& r, bool payment) {
  Json duplicate = nullptr;
  if (r.duplicate) {
    duplicate = Json{{"existingTransaction", r.duplicate->existingTransaction.toJson()},
                     {"resolution", r.duplicate->resolution}};
  }
  const auto foreign = foreignLine(r.originalCurrency, r.originalAmount, r.exchangeRate);
  return Json{{"tempId", r.tempId},
              {"statementId", r.statementId},
              {"date", r.date},
              {"merchant", r.merchant},
              {"merchantNormalized", r.merchantNormalized},
              {"description", r.description},
              {"amount", r.amount},
              {"categoryId", r.categoryId},
              {"confidence", r.confidence},
              {"selected", r.selected},
              {"matchedRuleId", orNull(r.matchedRuleId)},
              {"duplicate", std::move(duplicate)},
              {"editingField", orNull(r.editingField)},
              {"originalCurrency", orNull(r.originalCurrency)},
              {"originalAmount", orNull(r.originalAmount)},
              {"exchangeRate", orNull(r.exchangeRate)},
              {"reimbursedAmount", r.reimbursedAmount},
              {"amountText", formatCurrency(r.amount)},
              {"foreignLine", orNull(foreign)},
              {"isImportable", r.isImportable()},
              {"isLowConfidence", r.isLowConfidence()},
              {"isPayment", payment},
              {"isExpense", r.isExpense()}};
}

}  // namespace

Json ReviewStatement::toJson() const {
  return Json{{"fileId", fileId},
              {"statementId", statementId},
              {"institution", institution},
              {"accountLastFour", accountLastFour},
              {"periodStart", periodStart},
              {"periodEnd", periodEnd},
              {"openingBalance", openingBalance},
              {"closingBalance", closingBalance}};
}

bool ReviewRow::isImportable() const {
  return selected && (!duplicate || duplicate->resolution != "skip");
}

Json AccountOption::toJson() const {
  return Json{{"institution", institution},
              {"accountLastFour", accountLastFour},
              {"accountKey", accountKey}};
}

Json AccountSelection::toJson() const {
  Json accounts = Json::array();
  for (const AccountOption& a : existingAccounts) accounts.push_back(a.toJson());
  return Json{{"mode", mode},
              {"existingAccountKey", orNull(existingAccountKey)},
              {"existingAccounts", std::move(accounts)},
              {"newInstitution", newInstitution},
              {"newAccountLastFour", newAccountLastFour},
              {"suggestedAccount", suggestedAccount ? suggestedAccount->toJson() : Json(nullptr)}};
}

AccountSelection AccountSelection::fromJson(const Json& json) {
  AccountSelection s;
  s.mode = textField(json, "mode");
  if (s.mode != "existing" && s.mode != "new") throw Error("Unknown account mode: " + s.mode);
  s.existingAccountKey = optionalTextField(json, "existingAccountKey");
  if (json.contains("existingAccounts")) {
    if (!json.at("existingAccounts").is_array()) {
      throw Error("Field \"existingAccounts\" must be a list");
    }
    for (const Json& a : json.at("existingAccounts")) {
      s.existingAccounts.push_back(accountOptionFromJson(a));
    }
  }
  s.newInstitution = optionalTextField(json, "newInstitution").value_or("");
  s.newAccountLastFour = optionalTextField(json, "newAccountLastFour").value_or("");
  if (json.contains("suggestedAccount") && !json.at("suggestedAccount").is_null()) {
    s.suggestedAccount = accountOptionFromJson(json.at("suggestedAccount"));
  }
  return s;
}

AccountSelection proposeAccount(const std::vector<AccountOption>& accounts,
                                const std::string& institution, const std::string& lastFour) {
  AccountSelection s;
  s.existingAccounts = accounts;
  s.newInstitution = institution;
  s.newAccountLastFour = lastFour;
  const std::string wanted = toUpperCase(institution);
  const AccountOption* exact = nullptr;
  const AccountOption* sameDigits = nullptr;
  for (const AccountOption& a : accounts) {
    if (a.accountLastFour != lastFour) continue;
    if (!sameDigits) sameDigits = &a;
    if (!exact && toUpperCase(a.institution) == wanted) exact = &a;
  }
  if (exact) {
    s.mode = "existing";
    s.existingAccountKey = exact->accountKey;
    s.suggestedAccount = *exact;
  } else {
    s.mode = "new";
    if (sameDigits) s.suggestedAccount = *sameDigits;
  }
  return s;
}

Json CorrectionPrompt::toJson() const {
  return Json{{"merchantNormalized", merchantNormalized},
              {"merchantDisplay", merchantDisplay},
              {"newCategoryId", newCategoryId},
              {"triggerTempId", triggerTempId}};
}

CorrectionPrompt CorrectionPrompt::fromJson(const Json& json) {
  return {textField(json, "merchantNormalized"), textField(json, "merchantDisplay"),
          textField(json, "newCategoryId"), textField(json, "triggerTempId")};
}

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
  saveStatus_ = "idle";
  saveProgress_.reset();
  saveError_.reset();
  successSummary_.reset();
  correctionPrompt_.reset();
}

void ReviewState::toggleTransactionSelected(const std::string& tempId) {
  if (ReviewRow* r = row(tempId)) r->selected = !r->selected;
}

void ReviewState::toggleAllSelected() {
  const bool all =
      std::all_of(rows_.begin(), rows_.end(), [](const ReviewRow& r) { return r.selected; });
  for (ReviewRow& r : rows_) r.selected = !all;
}

void ReviewState::selectLowConfidence() {
  for (ReviewRow& r : rows_) {
    if (r.isLowConfidence()) r.selected = true;
  }
}

void ReviewState::selectNonDuplicates() {
  for (ReviewRow& r : rows_) r.selected = !r.duplicate;
}

void ReviewState::selectByPaymentType(bool payments) {
  const auto ids = creditCardPaymentCategoryIds(categories_);
  for (ReviewRow& r : rows_) r.selected = ids.contains(r.categoryId) == payments;
}

void ReviewState::updateTransactionField(const std::string& tempId, const std::string& name,
                                         const Json& value) {
  if (name != "date" && name != "merchant" && name != "amount" && name != "category") {
    throw Error("Unknown review field: " + name);
  }
  if (name == "amount" ? !value.is_number() : !value.is_string()) {
    throw Error("Wrong value for review field " + name);
  }
  ReviewRow* r = row(tempId);
  if (!r) return;
  if (name == "date") r->date = value.get<std::string>();
  if (name == "merchant") r->merchant = value.get<std::string>();
  if (name == "category") setCategory(*r, value.get<std::string>());
  if (name == "amount") {
    r->amount = value.get<double>();
    r->reimbursedAmount = 0;
  }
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

void ReviewState::setDuplicateResolution(const std::string& tempId, const std::string& resolution) {
  if (resolution != "skip" && resolution != "import" && resolution != "replace") {
    throw Error("Unknown duplicate resolution: " + resolution);
  }
  ReviewRow* r = row(tempId);
  if (r && r->duplicate) r->duplicate->resolution = resolution;
}

void ReviewState::setCorrectionPrompt(std::optional<CorrectionPrompt> prompt) {
  correctionPrompt_ = std::move(prompt);
}

void ReviewState::applyCorrectionToAll(const std::string& merchantNormalized,
                                       const std::string& categoryId) {
  for (ReviewRow& r : rows_) {
    if (r.merchantNormalized == merchantNormalized) setCategory(r, categoryId);
  }
}

void ReviewState::applyLearnedRule(const std::string& ruleId, const std::string& merchantNormalized,
                                   const std::string& categoryId) {
  for (ReviewRow& r : rows_) {
    if (r.merchantNormalized != merchantNormalized && r.matchedRuleId != ruleId) continue;
    r.categoryId = categoryId;
    r.matchedRuleId = ruleId;
  }
}

void ReviewState::setCategory(ReviewRow& r, const std::string& categoryId) {
  if (r.categoryId == categoryId) return;
  r.categoryId = categoryId;
  r.matchedRuleId.reset();  // the user chose this category, not the rule
}

void ReviewState::setSaveStatus(std::string status) {
  saveStatus_ = std::move(status);
}
void ReviewState::setSaveProgress(std::optional<std::string> progress) {
  saveProgress_ = std::move(progress);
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
  accountSelection_->mode = "existing";
  accountSelection_->existingAccountKey = key;
}

void ReviewState::switchToNewAccount() {
  if (!accountSelection_) return;
  accountSelection_->mode = "new";
  accountSelection_->existingAccountKey.reset();
}

void ReviewState::updateNewAccountField(const std::string& name, const std::string& value) {
  if (name != "institution" && name != "accountLastFour") {
    throw Error("Unknown account field: " + name);
  }
  if (!accountSelection_) return;
  if (name == "institution") {
    accountSelection_->newInstitution = value;
    return;
  }
  std::string digits;
  for (char c : value) {
    if (c >= '0' && c <= '9' && digits.size() < 4) digits.push_back(c);
  }
  accountSelection_->newAccountLastFour = digits;
}

void ReviewState::resetReview() {
  *this = ReviewState();
}

void ReviewState::setEditingField(const std::string& tempId, std::optional<std::string> name) {
  if (name && *name != "date" && *name != "merchant" && *name != "amount" && *name != "category") {
    throw Error("Unknown review field: " + *name);
  }
  if (ReviewRow* r = row(tempId)) r->editingField = std::move(name);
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
    if (r.selected && r.isExpense()) r.reimbursedAmount = std::fabs(r.amount);
  }
}

bool ReviewState::isPayment(const ReviewRow& r) const {
  return creditCardPaymentCategoryIds(categories_).contains(r.categoryId);
}

int64_t ReviewState::importableCount() const {
  return std::count_if(rows_.begin(), rows_.end(),
                       [](const ReviewRow& r) { return r.isImportable(); });
}

Json ReviewState::toJson(const std::optional<std::string>& queueLabel) const {
  const auto paymentIds = creditCardPaymentCategoryIds(categories_);
  Json statements = Json::array();
  for (const ReviewStatement& s : statements_) statements.push_back(s.toJson());
  Json rows = Json::array();
  int64_t selected = 0, importable = 0;
  bool duplicates = false, lowConfidence = false, payments = false;
  for (const ReviewRow& r : rows_) {
    const bool payment = paymentIds.contains(r.categoryId);
    rows.push_back(rowJson(r, payment));
    selected += r.selected ? 1 : 0;
    importable += r.isImportable() ? 1 : 0;
    duplicates = duplicates || r.duplicate.has_value();
    lowConfidence = lowConfidence || r.isLowConfidence();
    payments = payments || payment;
  }
  Json categories = Json::array();
  for (const Category& c : categories_) categories.push_back(c.toJson());
  Json summary = nullptr;
  if (successSummary_) {
    summary = Json{{"count", successSummary_->count},
                   {"statementCount", successSummary_->statementCount}};
  }
  return Json{{"statements", std::move(statements)},
              {"transactions", std::move(rows)},
              {"categories", std::move(categories)},
              {"correctionPrompt", correctionPrompt_ ? correctionPrompt_->toJson() : Json(nullptr)},
              {"saveStatus", saveStatus_},
              {"saveProgress", orNull(saveProgress_)},
              {"successSummary", std::move(summary)},
              {"saveError", orNull(saveError_)},
              {"accountSelection", accountSelection_ ? accountSelection_->toJson() : Json(nullptr)},
              {"startedAt", orNull(startedAt_)},
              {"parsedTransactionCount", parsedTransactionCount_},
              {"selectedCount", selected},
              {"importableCount", importable},
              {"hasDuplicates", duplicates},
              {"hasLowConfidence", lowConfidence},
              {"hasPayments", payments},
              {"newAccountLabel",
               accountSelection_ ? Json(formatAccountName(accountSelection_->newInstitution,
                                                          accountSelection_->newAccountLastFour))
                                 : Json(nullptr)},
              {"queueLabel", orNull(queueLabel)}};
}

std::optional<std::string> reviewQueueLabel(int64_t total, std::size_t pending) {
  if (total <= 1) return std::nullopt;
  return "Statement " + std::to_string(total - static_cast<int64_t>(pending)) + " of " +
         std::to_string(total);
}

}  // namespace kesto
