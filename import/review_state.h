#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "currency/foreign_amount.h"
#include "import/parsed_statement.h"
#include "storage/default_categories.h"
#include "storage/transaction_store.h"

namespace kesto {

// One statement of a review, with the values the extraction gave it.
struct ReviewStatement {
  std::string fileId;
  std::string statementId;
  std::string institution;
  std::string accountLastFour;
  std::string periodStart;
  std::string periodEnd;
  double openingBalance = 0;
  double closingBalance = 0;
  std::string currency;  // ISO 4217: the statement's own currency
  // The currency was not certain: the review asks the user to confirm it.
  bool currencyNeedsConfirmation = false;
  std::optional<AccountKind> accountKind;
  PrintedTotals printedTotals;
  std::vector<PageAmounts> pages;
  // How the statement was read: the pages that gave no rows, and the notes on its reading.
  std::vector<int> unreadPages;
  std::vector<std::string> readingNotes;
  // A stored statement read again: its earlier rows stay until the commit replaces them, and
  // abandoning the review keeps the statement.
  bool reimport = false;
  std::string sourceFormat;  // "CSV", "OFX", …; "" for a PDF
  std::string bankLayout;    // the CSV layout whose account the commit remembers
};

// What to do with a row that looks like a stored transaction: leave it out, import it
// beside the stored one, or import it in the stored one's place.
enum class DuplicateResolution { Skip, Import, Replace };

// A stored transaction that looks like the row, and what to do about it.
struct ReviewDuplicate {
  Transaction existingTransaction;
  DuplicateResolution resolution = DuplicateResolution::Skip;
};

// The cells of a row that can be edited in place.
enum class ReviewField { Date, Merchant, Amount, Category };

// One extracted transaction under review.
struct ReviewRow {
  std::string tempId;
  std::string statementId;
  std::string date;
  std::string merchant;
  std::string merchantNormalized;
  std::string description;
  double amount = 0;
  std::string categoryId = "uncategorized";
  double confidence = 0;
  bool selected = false;
  std::optional<std::string> matchedRuleId;  // set only while that rule's category is the row's
  std::optional<ReviewDuplicate> duplicate;
  std::optional<ReviewField> editingField;
  std::optional<std::string> originalCurrency;
  std::optional<double> originalAmount;
  std::optional<double> exchangeRate;
  std::optional<std::string> bankReference;  // a bank file's row id: an exact duplicate key
  double reimbursedAmount = 0;
  // The signed amount in the statement's own currency (the balances' currency).
  double statementAmount = 0;
  std::optional<PrintedSide> side;
  // The row as extracted: what a change of the statement's currency converts again.
  std::optional<ForeignAmount> extracted;

  // Selected, and either without a duplicate or not skipping it.
  bool isImportable() const;
  bool isLowConfidence() const { return confidence < 0.7; }
  bool isExpense() const { return amount < 0; }
};

// An account statements were filed under before.
struct ExistingAccount {
  std::string institution;
  std::string accountLastFour;
  std::string accountKey;
  bool operator==(const ExistingAccount&) const = default;
};

// Whether the reviewed statements go to an account of the list or to a new one.
enum class AccountMode { Existing, New };

struct AccountSelection {
  AccountMode mode = AccountMode::New;
  std::optional<std::string> existingAccountKey;
  std::vector<ExistingAccount> existingAccounts;
  std::string newInstitution;
  std::string newAccountLastFour;
  std::optional<ExistingAccount> suggestedAccount;
};

// The fields of the new account the user types.
enum class NewAccountField { Institution, AccountLastFour };

// The proposal for statements whose first one names this account: the exact match
// (same digits, institution ignoring case) in existing mode, else new mode with the first
// account of the same digits as suggestion.
AccountSelection proposeAccount(const std::vector<ExistingAccount>& accounts,
                                const std::string& institution, const std::string& lastFour);

// The pending question after a category change in a row.
struct CorrectionPrompt {
  std::string merchantNormalized;
  std::string merchantDisplay;
  std::string newCategoryId;
  std::string triggerTempId;
};

// Where a save stands, and the step it is at while it runs.
enum class SaveStatus { Idle, Saving, Success, Error };
enum class SaveProgress { SavingTransactions, CheckingBudgets, DetectingAnomalies, Finalizing };

struct SuccessSummary {
  int64_t count = 0;
  int64_t statementCount = 0;
};

// The `review` area's data and its named changes. Pure: no database. Changes that name an
// unknown row do nothing (the row may have been removed meanwhile).
class ReviewState {
 public:
  const std::vector<ReviewStatement>& statements() const { return statements_; }
  const std::vector<ReviewRow>& transactions() const { return rows_; }
  const std::vector<Category>& categories() const { return categories_; }
  const std::optional<CorrectionPrompt>& correctionPrompt() const { return correctionPrompt_; }
  SaveStatus saveStatus() const { return saveStatus_; }
  const std::optional<SaveProgress>& saveProgress() const { return saveProgress_; }
  const std::optional<AccountSelection>& accountSelection() const { return accountSelection_; }
  const std::optional<SuccessSummary>& successSummary() const { return successSummary_; }
  const std::optional<std::string>& saveError() const { return saveError_; }
  const std::optional<std::string>& startedAt() const { return startedAt_; }
  int64_t parsedTransactionCount() const { return parsedTransactionCount_; }
  ReviewRow* row(const std::string& tempId);

  void setReviewData(std::vector<ReviewStatement> statements, std::vector<ReviewRow> rows,
                     std::vector<Category> categories, std::string startedAt,
                     int64_t parsedTransactionCount);
  void toggleTransactionSelected(const std::string& tempId);
  void toggleAllSelected();
  void selectLowConfidence();
  void selectNonDuplicates();
  void selectByPaymentType(bool payments);
  // Sets the cell from what was typed and ends its editing. The amount is read from the
  // text: text that is not wholly a number leaves it as it was; a new amount clears the
  // reimbursement.
  void updateTransactionField(const std::string& tempId, ReviewField field,
                              const std::string& value);
  void bulkUpdateCategory(const std::string& categoryId);
  void removeSelectedTransactions();
  // Rows without a duplicate keep theirs (none).
  void setDuplicateResolution(const std::string& tempId, DuplicateResolution resolution);
  void setCorrectionPrompt(std::optional<CorrectionPrompt> prompt);
  void applyCorrectionToAll(const std::string& merchantNormalized, const std::string& categoryId);
  // A rule was just stored for this merchant (or an existing one given this category): the
  // rows of the merchant and the rows the rule had decided take its category and its badge.
  void applyLearnedRule(const std::string& ruleId, const std::string& merchantNormalized,
                        const std::string& categoryId);
  void setSaveStatus(SaveStatus status);
  void setSaveProgress(std::optional<SaveProgress> progress);
  void setSuccessSummary(std::optional<SuccessSummary> summary);
  void setSaveError(std::optional<std::string> error);
  void setAccountSelection(std::optional<AccountSelection> selection);
  void selectExistingAccount(const std::string& accountKey);
  void switchToNewAccount();
  // The last four keep only digits, at most four.
  void updateNewAccountField(NewAccountField field, const std::string& value);
  void resetReview();
  void setEditingField(const std::string& tempId, std::optional<ReviewField> field);
  void updateMerchantNormalized(const std::string& tempId, const std::string& merchantNormalized);
  void setTransactionReimbursedAmount(const std::string& tempId, double amount);
  void bulkSetReimbursed();
  // Every statement of the review (one account) is in this currency from now on; the user
  // chose it, so it needs no more confirming. The rows keep their amounts until
  // `applyConversion` gives them the converted ones.
  void setStatementCurrency(const std::string& code);
  // The converted fields of a statement's rows, in the order `rowsToConvert` gave them; rows
  // removed meanwhile are skipped.
  void applyConversion(const std::vector<std::string>& tempIds,
                       const std::vector<ForeignAmount>& converted);
  // The rows as extracted, with their ids, for a conversion into the base currency.
  std::vector<std::string> rowsToConvert(std::vector<ForeignAmount>& rows) const;

  bool isPayment(const ReviewRow& row) const;
  int64_t importableCount() const;

 private:
  // A category chosen by hand: a different one ends the row's rule badge.
  static void setCategory(ReviewRow& row, const std::string& categoryId);

  std::vector<ReviewStatement> statements_;
  std::vector<ReviewRow> rows_;
  std::vector<Category> categories_;
  std::optional<CorrectionPrompt> correctionPrompt_;
  SaveStatus saveStatus_ = SaveStatus::Idle;
  std::optional<SaveProgress> saveProgress_;
  std::optional<SuccessSummary> successSummary_;
  std::optional<std::string> saveError_;
  std::optional<AccountSelection> accountSelection_;
  std::optional<std::string> startedAt_;
  int64_t parsedTransactionCount_ = 0;
};

// "Statement {i} of {n}" for a queue of more than one file, i = n − pending; else none.
std::optional<std::string> reviewQueueLabel(int64_t total, std::size_t pending);

}  // namespace kesto
