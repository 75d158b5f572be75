#pragma once

// The `review` area: the rows of the statements under review, their editing, and the save
// or the abandon of the review.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/contract/balance.h"
#include "app/contract/record.h"
#include "app/contract/stored.h"
#include "import/review_state.h"

namespace kesto {

KESTO_ENUM(DuplicateResolution, (Skip, "skip"), (Import, "import"), (Replace, "replace"))
KESTO_ENUM(ReviewField, (Date, "date"), (Merchant, "merchant"), (Amount, "amount"),
           (Category, "category"))
KESTO_ENUM(AccountMode, (Existing, "existing"), (New, "new"))
KESTO_ENUM(NewAccountField, (Institution, "institution"), (AccountLastFour, "accountLastFour"))
KESTO_ENUM(SaveStatus, (Idle, "idle"), (Saving, "saving"), (Success, "success"), (Error, "error"))
KESTO_ENUM(SaveProgress, (SavingTransactions, "saving_transactions"),
           (CheckingBudgets, "checking_budgets"), (DetectingAnomalies, "detecting_anomalies"),
           (Finalizing, "finalizing"))

KESTO_RECORD(ReviewStatement, fileId, statementId, institution, accountLastFour, periodStart,
             periodEnd, openingBalance, closingBalance, currency, currencyNeedsConfirmation,
             sourceFormat)
KESTO_RECORD(ReviewDuplicate, existingTransaction, resolution)
KESTO_RECORD(ExistingAccount, institution, accountLastFour, accountKey)
KESTO_RECORD(AccountSelection, mode, existingAccountKey, existingAccounts, newInstitution,
             newAccountLastFour, suggestedAccount)
KESTO_RECORD(CorrectionPrompt, merchantNormalized, merchantDisplay, newCategoryId, triggerTempId)
KESTO_RECORD(SuccessSummary, count, statementCount)

namespace contract {

// What the page receives of a review row: the row, and the texts and flags worked out for it.
struct ReviewRow {
  std::string tempId;
  std::string statementId;
  std::string date;
  std::string merchant;
  std::string merchantNormalized;
  std::string description;
  double amount = 0;
  std::string categoryId;
  double confidence = 0;
  bool selected = false;
  std::optional<std::string> matchedRuleId;
  std::optional<ReviewDuplicate> duplicate;
  std::optional<ReviewField> editingField;
  std::optional<std::string> originalCurrency;
  std::optional<double> originalAmount;
  std::optional<double> exchangeRate;
  double reimbursedAmount = 0;
  std::string amountText;                  // in the base currency, "-$42.17"
  std::optional<std::string> foreignLine;  // "€20.00 EUR @ 1.0800" for a converted row
  bool isImportable = false;
  bool isLowConfidence = false;
  bool isPayment = false;
  bool isExpense = false;
};
KESTO_RECORD(ReviewRow, tempId, statementId, date, merchant, merchantNormalized, description,
             amount, categoryId, confidence, selected, matchedRuleId, duplicate, editingField,
             originalCurrency, originalAmount, exchangeRate, reimbursedAmount, amountText,
             foreignLine, isImportable, isLowConfidence, isPayment, isExpense)

// A printed total the rows do not make, with both amounts in the statement's currency.
struct TotalCheck {
  std::string name;      // "Purchases"
  std::string printed;   // "£120.00"
  std::string fromRows;  // "£108.00"
};
KESTO_RECORD(TotalCheck, name, printed, fromRows)

// Whether a statement's rows add up to its balances, as the rows now stand.
struct BalanceCheckView {
  std::string statementId;
  BalanceStatus status = BalanceStatus::NotChecked;
  std::string title;  // "Balanced", "Off by $123.45", "No balances printed"
  AccountKind kind = AccountKind::Card;
  std::vector<std::string> causes;  // the likely causes of a difference
  std::vector<TotalCheck> totals;
};
KESTO_RECORD(BalanceCheckView, statementId, status, title, kind, causes, totals)

// The `review` area as the page receives it.
struct ReviewState {
  std::vector<ReviewStatement> statements;
  std::vector<ReviewRow> transactions;
  std::vector<Category> categories;
  std::optional<CorrectionPrompt> correctionPrompt;
  SaveStatus saveStatus = SaveStatus::Idle;
  std::optional<SaveProgress> saveProgress;
  std::optional<SuccessSummary> successSummary;
  std::optional<std::string> saveError;
  std::optional<AccountSelection> accountSelection;
  std::optional<std::string> startedAt;
  int64_t parsedTransactionCount = 0;
  int64_t selectedCount = 0;
  std::string selectedTotalText = "$0.00";  // the selected rows' amounts added up, formatted
  int64_t importableCount = 0;
  bool hasDuplicates = false;
  bool hasLowConfidence = false;
  bool hasPayments = false;
  // The new account's name as it would be stored; none without an account selection.
  std::optional<std::string> newAccountLabel;
  std::optional<std::string> queueLabel;        // "Statement 1 of 3" for a queue of several files
  std::vector<BalanceCheckView> balanceChecks;  // one per statement, in their order
  std::string baseCurrency;                     // what the amounts are converted into
  bool converting = false;  // the rows are being converted into a newly chosen currency
};
KESTO_RECORD(ReviewState, statements, transactions, categories, correctionPrompt, saveStatus,
             saveProgress, successSummary, saveError, accountSelection, startedAt,
             parsedTransactionCount, selectedCount, selectedTotalText, importableCount,
             hasDuplicates, hasLowConfidence, hasPayments, newAccountLabel, queueLabel,
             balanceChecks, baseCurrency, converting)

struct ReviewArea {
  static constexpr std::string_view name = "review";
  using State = ReviewState;
};

struct ReviewRowArgs {
  std::string tempId;
};
KESTO_RECORD(ReviewRowArgs, tempId)

struct ToggleTransactionSelected {
  static constexpr std::string_view name = "review/toggleTransactionSelected";
  using Args = ReviewRowArgs;
  using Result = Empty;
};
// Selects every row, or none when all are selected.
struct ToggleAllSelected {
  static constexpr std::string_view name = "review/toggleAllSelected";
  using Args = Empty;
  using Result = Empty;
};
struct SelectLowConfidence {
  static constexpr std::string_view name = "review/selectLowConfidence";
  using Args = Empty;
  using Result = Empty;
};
struct SelectNonDuplicates {
  static constexpr std::string_view name = "review/selectNonDuplicates";
  using Args = Empty;
  using Result = Empty;
};

struct ReviewPaymentTypeArgs {
  bool payments = false;  // the card payments, else every other row
};
KESTO_RECORD(ReviewPaymentTypeArgs, payments)

struct SelectByPaymentType {
  static constexpr std::string_view name = "review/selectByPaymentType";
  using Args = ReviewPaymentTypeArgs;
  using Result = Empty;
};

struct ReviewFieldArgs {
  std::string tempId;
  ReviewField field = ReviewField::Date;
  std::string value;  // as typed; the amount is read from its text
};
KESTO_RECORD(ReviewFieldArgs, tempId, field, value)

// Sets the cell and ends its editing; an amount that is not a number only ends the editing.
struct UpdateTransactionField {
  static constexpr std::string_view name = "review/updateTransactionField";
  using Args = ReviewFieldArgs;
  using Result = Empty;
};

struct ReviewCategoryArgs {
  std::string tempId;
  std::string categoryId;
};
KESTO_RECORD(ReviewCategoryArgs, tempId, categoryId)

// Sets the category and, when it changed, asks whether it applies to the merchant's rows.
struct ChangeCategory {
  static constexpr std::string_view name = "review/changeCategory";
  using Args = ReviewCategoryArgs;
  using Result = Empty;
};

struct ReviewAnswerArgs {
  bool applyToAll = false;
};
KESTO_RECORD(ReviewAnswerArgs, applyToAll)

// "Yes" also stores the rule; when that fails the call fails and the question stays open.
struct AnswerCorrection {
  static constexpr std::string_view name = "review/answerCorrection";
  using Args = ReviewAnswerArgs;
  using Result = Empty;
};

struct ReviewMerchantCategoryArgs {
  std::string merchantNormalized;
  std::string categoryId;
};
KESTO_RECORD(ReviewMerchantCategoryArgs, merchantNormalized, categoryId)

struct ApplyCorrectionToAll {
  static constexpr std::string_view name = "review/applyCorrectionToAll";
  using Args = ReviewMerchantCategoryArgs;
  using Result = Empty;
};

struct ReviewPromptArgs {
  std::optional<CorrectionPrompt> correctionPrompt;
};
KESTO_RECORD(ReviewPromptArgs, correctionPrompt)

struct SetCorrectionPrompt {
  static constexpr std::string_view name = "review/setCorrectionPrompt";
  using Args = ReviewPromptArgs;
  using Result = Empty;
};

struct ReviewBulkCategoryArgs {
  std::string categoryId;
};
KESTO_RECORD(ReviewBulkCategoryArgs, categoryId)

// The selected rows take the category.
struct BulkUpdateCategory {
  static constexpr std::string_view name = "review/bulkUpdateCategory";
  using Args = ReviewBulkCategoryArgs;
  using Result = Empty;
};
struct RemoveSelectedTransactions {
  static constexpr std::string_view name = "review/removeSelectedTransactions";
  using Args = Empty;
  using Result = Empty;
};

struct ReviewDuplicateArgs {
  std::string tempId;
  DuplicateResolution resolution = DuplicateResolution::Skip;
};
KESTO_RECORD(ReviewDuplicateArgs, tempId, resolution)

struct SetDuplicateResolution {
  static constexpr std::string_view name = "review/setDuplicateResolution";
  using Args = ReviewDuplicateArgs;
  using Result = Empty;
};

struct ReviewEditingArgs {
  std::string tempId;
  std::optional<ReviewField> field;  // none: no cell is edited
};
KESTO_RECORD(ReviewEditingArgs, tempId, field)

struct SetEditingField {
  static constexpr std::string_view name = "review/setEditingField";
  using Args = ReviewEditingArgs;
  using Result = Empty;
};

struct ReviewMerchantArgs {
  std::string tempId;
  std::string merchantNormalized;
};
KESTO_RECORD(ReviewMerchantArgs, tempId, merchantNormalized)

struct UpdateMerchantNormalized {
  static constexpr std::string_view name = "review/updateMerchantNormalized";
  using Args = ReviewMerchantArgs;
  using Result = Empty;
};

struct ReviewReimbursedArgs {
  std::string tempId;
  double amount = 0;
};
KESTO_RECORD(ReviewReimbursedArgs, tempId, amount)

struct SetTransactionReimbursedAmount {
  static constexpr std::string_view name = "review/setTransactionReimbursedAmount";
  using Args = ReviewReimbursedArgs;
  using Result = Empty;
};
// The selected expenses are marked fully reimbursed.
struct BulkSetReimbursed {
  static constexpr std::string_view name = "review/bulkSetReimbursed";
  using Args = Empty;
  using Result = Empty;
};

struct ReviewAccountKeyArgs {
  std::string accountKey;
};
KESTO_RECORD(ReviewAccountKeyArgs, accountKey)

struct SelectExistingAccount {
  static constexpr std::string_view name = "review/selectExistingAccount";
  using Args = ReviewAccountKeyArgs;
  using Result = Empty;
};
struct SwitchToNewAccount {
  static constexpr std::string_view name = "review/switchToNewAccount";
  using Args = Empty;
  using Result = Empty;
};

struct ReviewNewAccountArgs {
  NewAccountField field = NewAccountField::Institution;
  std::string value;
};
KESTO_RECORD(ReviewNewAccountArgs, field, value)

// The last four keep only digits, at most four.
struct UpdateNewAccountField {
  static constexpr std::string_view name = "review/updateNewAccountField";
  using Args = ReviewNewAccountArgs;
  using Result = Empty;
};

struct ReviewAccountSelectionArgs {
  std::optional<AccountSelection> accountSelection;
};
KESTO_RECORD(ReviewAccountSelectionArgs, accountSelection)

struct SetAccountSelection {
  static constexpr std::string_view name = "review/setAccountSelection";
  using Args = ReviewAccountSelectionArgs;
  using Result = Empty;
};

struct ReviewCurrencyArgs {
  std::string currency;  // ISO 4217, three upper-case letters
};
KESTO_RECORD(ReviewCurrencyArgs, currency)

// The statements are in this currency: their rows are converted again into the base
// currency (rates fetched as at import). Fails for a text that is not a currency code.
struct SetStatementCurrency {
  static constexpr std::string_view name = "review/setStatementCurrency";
  using Args = ReviewCurrencyArgs;
  using Result = Empty;
};

// Stores the importable rows; the success shows for two seconds, then the next review of
// the queue opens, or the Transactions page when there is none. A failed save is told by the
// review's `saveError` and a toast; a review saved already is refused.
struct SaveImport {
  static constexpr std::string_view name = "review/saveImport";
  using Args = Empty;
  using Result = Empty;
};
// Deletes the reviewed statements (a statement read again stays) and opens the next review.
struct CancelImport {
  static constexpr std::string_view name = "review/cancelImport";
  using Args = Empty;
  using Result = Empty;
};
// Escape or back: the review goes, nothing is saved or deleted.
struct LeaveReview {
  static constexpr std::string_view name = "review/leaveReview";
  using Args = Empty;
  using Result = Empty;
};
struct ResetReview {
  static constexpr std::string_view name = "review/resetReview";
  using Args = Empty;
  using Result = Empty;
};

using ReviewAreaList = List<ReviewArea>;
using ReviewOperationList =
    List<ToggleTransactionSelected, ToggleAllSelected, SelectLowConfidence, SelectNonDuplicates,
         SelectByPaymentType, UpdateTransactionField, ChangeCategory, AnswerCorrection,
         ApplyCorrectionToAll, SetCorrectionPrompt, BulkUpdateCategory, RemoveSelectedTransactions,
         SetDuplicateResolution, SetEditingField, UpdateMerchantNormalized,
         SetTransactionReimbursedAmount, BulkSetReimbursed, SelectExistingAccount,
         SwitchToNewAccount, UpdateNewAccountField, SetAccountSelection, SetStatementCurrency,
         SaveImport, CancelImport, LeaveReview, ResetReview>;

}  // namespace contract
}  // namespace kesto
