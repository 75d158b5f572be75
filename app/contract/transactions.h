#pragma once

// The `transactions` area: the Transactions page's view of the stored transactions (the
// filters, the figures, the chart entries and the rows of the current page) and the
// operations that filter, page, add, change and delete them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/contract/record.h"
#include "app/contract/stored.h"
#include "insights/periods.h"
#include "insights/transaction_filters.h"

namespace kesto {

KESTO_ENUM(DateRangePreset, (AllTime, "all_time"), (ThisMonth, "this_month"),
           (LastMonth, "last_month"), (Last3Months, "last_3_months"),
           (Last6Months, "last_6_months"), (Last12Months, "last_12_months"),
           (ThisYear, "this_year"), (Custom, "custom"))
KESTO_ENUM(RowKind, (All, "all"), (Expenses, "expenses"), (Income, "income"),
           (Investments, "investments"))
KESTO_ENUM(SortKey, (Date, "date"), (Amount, "amount"), (Merchant, "merchant"))
KESTO_ENUM(SortDirection, (Ascending, "asc"), (Descending, "desc"))
KESTO_ENUM(FilterKind, (Search, "search"), (DateRange, "date_range"), (Category, "category"),
           (Account, "account"), (Amount, "amount"), (Type, "type"),
           (ExcludeTransfers, "exclude_transfers"), (Sort, "sort"))
KESTO_RECORD(TransactionFilters, searchQuery, dateRangePreset, customDateStart, customDateEnd,
             categoryIds, account, amountMin, amountMax, typeFilter, sortField, sortDirection,
             excludeTransfers)

// A filter set of the history, with its count of advanced conditions (the page opens the
// advanced filters when it goes back to one).
struct FilterHistoryEntry : TransactionFilters {
  int64_t advancedCount = 0;
};
KESTO_RECORD(FilterHistoryEntry, searchQuery, dateRangePreset, customDateStart, customDateEnd,
             categoryIds, account, amountMin, amountMax, typeFilter, sortField, sortDirection,
             excludeTransfers, advancedCount)

// One chip of the "Active filters" row.
struct ActiveFilterChip {
  FilterKind key = FilterKind::Search;
  std::string label;
};
KESTO_RECORD(ActiveFilterChip, key, label)

// An amount and its text in the base currency.
struct Money {
  double value = 0;
  std::string text;
};
KESTO_RECORD(Money, value, text)

struct TransactionsSummary {
  int64_t transactions = 0;
  Money spent;
  Money income;
  Money investments;
  Money net;
};
KESTO_RECORD(TransactionsSummary, transactions, spent, income, investments, net)

struct CategorySpendingEntry {
  std::string categoryId;
  std::string name;
  std::string color;
  double amount = 0;
  std::string amountText;
  double percentage = 0;
};
KESTO_RECORD(CategorySpendingEntry, categoryId, name, color, amount, amountText, percentage)

// A stored transaction with the display texts the core formats for it.
struct TransactionRow : Transaction {
  std::string displayDate;
  std::string amountText;
  std::string categoryName;
  std::string categoryColor;
  std::string accountLabel;
  bool fullyReimbursed = false;
  std::optional<std::string> reimbursedText;
  std::optional<std::string> effectiveText;  // the amount less what was paid back
  // Set together for a converted row: "€20.00 EUR @ 1.0800", "€20.00 EUR", "1.0800".
  std::optional<std::string> foreignLine;
  std::optional<std::string> originalAmountText;
  std::optional<std::string> exchangeRateText;
  std::optional<std::string> statementFileName;
};
KESTO_RECORD(TransactionRow, id, statementId, date, merchant, merchantNormalized, description,
             amount, category, isManual, confidence, tags, notes, createdAt, updatedAt, splitFromId,
             isSplit, reimbursedAmount, isExcluded, originalCurrency, originalAmount, exchangeRate,
             displayDate, amountText, categoryName, categoryColor, accountLabel, fullyReimbursed,
             reimbursedText, effectiveText, foreignLine, originalAmountText, exchangeRateText,
             statementFileName)

// An account of the held rows, with its custom name when it has one.
struct AccountFilterOption {
  std::string key;
  std::string label;
};
KESTO_RECORD(AccountFilterOption, key, label)

// A deleted row while its undo window is open.
struct PendingDeletion {
  TransactionRow transaction;
};
KESTO_RECORD(PendingDeletion, transaction)

// The question asked after a re-categorisation: always put this merchant in this category?
struct MerchantRulePrompt {
  std::string merchantNormalized;
  std::string merchantDisplay;
  std::string categoryId;
  std::string categoryName;
};
KESTO_RECORD(MerchantRulePrompt, merchantNormalized, merchantDisplay, categoryId, categoryName)

struct TransactionsState {
  bool isLoading = false;
  bool hasLoaded = false;
  int64_t totalCount = 0;
  TransactionFilters filters;
  bool isFilterActive = false;
  int64_t advancedFilterCount = 0;
  std::vector<ActiveFilterChip> filterChips;
  std::vector<FilterHistoryEntry> filterHistory;
  TransactionsSummary summary;
  std::vector<CategorySpendingEntry> spendingByCategory;
  int64_t page = 1;
  int64_t totalPages = 1;
  int64_t filteredCount = 0;
  int64_t rangeStart = 0;  // 1-based; 0 when nothing is shown
  int64_t rangeEnd = 0;
  std::vector<TransactionRow> rows;  // the current page
  std::vector<Category> categories;
  std::vector<MerchantRule> merchantRules;
  std::vector<std::string> distinctMerchants;
  std::vector<AccountFilterOption> distinctAccounts;
  std::optional<std::string> expandedRowId;
  std::optional<TransactionRow> editingTransaction;
  bool addModalOpen = false;
  std::optional<PendingDeletion> pendingDelete;
  std::optional<MerchantRulePrompt> merchantRulePrompt;
  std::string baseCurrency = "USD";
};
KESTO_RECORD(TransactionsState, isLoading, hasLoaded, totalCount, filters, isFilterActive,
             advancedFilterCount, filterChips, filterHistory, summary, spendingByCategory, page,
             totalPages, filteredCount, rangeStart, rangeEnd, rows, categories, merchantRules,
             distinctMerchants, distinctAccounts, expandedRowId, editingTransaction, addModalOpen,
             pendingDelete, merchantRulePrompt, baseCurrency)

// The filters a call changes; the others keep their values. A nullable filter given as null
// is cleared, and so is a date given as "".
struct TransactionFiltersPatch {
  std::optional<std::string> searchQuery;
  std::optional<DateRangePreset> dateRangePreset;
  std::optional<std::optional<std::string>> customDateStart;  // "yyyy-MM-dd"
  std::optional<std::optional<std::string>> customDateEnd;
  std::optional<std::vector<std::string>> categoryIds;
  std::optional<std::optional<std::string>> account;
  std::optional<std::optional<double>> amountMin;
  std::optional<std::optional<double>> amountMax;
  std::optional<RowKind> typeFilter;
  std::optional<SortKey> sortField;
  std::optional<SortDirection> sortDirection;
  std::optional<bool> excludeTransfers;
};
KESTO_RECORD(TransactionFiltersPatch, searchQuery, dateRangePreset, customDateStart, customDateEnd,
             categoryIds, account, amountMin, amountMax, typeFilter, sortField, sortDirection,
             excludeTransfers)

// What the manual-entry dialog sends. The merchant's rule, when there is one, decides the
// category.
struct ManualTransactionInput {
  std::string date;  // "yyyy-MM-dd"
  std::string merchant;
  std::optional<std::string> description;
  double amount = 0;  // not 0
  std::string category;
  std::optional<std::string> notes;
  std::optional<double> reimbursedAmount;  // not negative; none: 0
};
KESTO_RECORD(ManualTransactionInput, date, merchant, description, amount, category, notes,
             reimbursedAmount)

// The fields a change writes; the others stay. The currency fields given as null remove the
// conversion.
KESTO_RECORD(TransactionUpdate, date, merchant, merchantNormalized, description, amount, category,
             tags, notes, reimbursedAmount, isExcluded, originalCurrency, originalAmount,
             exchangeRate)

namespace contract {

struct TransactionsArea {
  static constexpr std::string_view name = "transactions";
  using State = TransactionsState;
};

// Reads every stored transaction again, with the categories, rules and account names.
struct LoadTransactionsData {
  static constexpr std::string_view name = "transactions/loadTransactionsData";
  using Args = Empty;
  using Result = Empty;
};
struct SetTransactionFilters {
  static constexpr std::string_view name = "transactions/setFilters";
  using Args = TransactionFiltersPatch;
  using Result = Empty;
};
struct ResetTransactionFilters {
  static constexpr std::string_view name = "transactions/resetFilters";
  using Args = Empty;
  using Result = Empty;
};
// Keeps the current filters on the history (at most ten, the oldest dropped first).
struct PushFilterHistory {
  static constexpr std::string_view name = "transactions/pushFilterHistory";
  using Args = Empty;
  using Result = Empty;
};
struct PopFilterHistory {
  static constexpr std::string_view name = "transactions/popFilterHistory";
  using Args = Empty;
  using Result = Empty;
};
struct ClearFilterHistory {
  static constexpr std::string_view name = "transactions/clearFilterHistory";
  using Args = Empty;
  using Result = Empty;
};

struct FilterChipArgs {
  FilterKind key = FilterKind::Search;
};
KESTO_RECORD(FilterChipArgs, key)

struct RemoveFilterChip {
  static constexpr std::string_view name = "transactions/removeFilterChip";
  using Args = FilterChipArgs;
  using Result = Empty;
};

struct TransactionsPageArgs {
  int64_t page = 1;  // kept within 1 … the number of pages
};
KESTO_RECORD(TransactionsPageArgs, page)

struct SetTransactionsPage {
  static constexpr std::string_view name = "transactions/setPage";
  using Args = TransactionsPageArgs;
  using Result = Empty;
};

struct ExpandedRowArgs {
  std::optional<std::string> id;  // none: every row closed
};
KESTO_RECORD(ExpandedRowArgs, id)

struct SetExpandedRowId {
  static constexpr std::string_view name = "transactions/setExpandedRowId";
  using Args = ExpandedRowArgs;
  using Result = Empty;
};
struct OpenAddDialog {
  static constexpr std::string_view name = "transactions/openAddDialog";
  using Args = Empty;
  using Result = Empty;
};

struct TransactionIdArgs {
  std::string id;
};
KESTO_RECORD(TransactionIdArgs, id)

struct OpenEditDialog {
  static constexpr std::string_view name = "transactions/openEditDialog";
  using Args = TransactionIdArgs;
  using Result = Empty;
};
struct CloseTransactionDialog {
  static constexpr std::string_view name = "transactions/closeDialog";
  using Args = Empty;
  using Result = Empty;
};
// Answers the stored transaction.
struct AddManualTransaction {
  static constexpr std::string_view name = "transactions/addManualTransaction";
  using Args = ManualTransactionInput;
  using Result = Transaction;
};

struct UpdateTransactionArgs {
  std::string id;
  TransactionUpdate changes;
};
KESTO_RECORD(UpdateTransactionArgs, id, changes)

// A changed category may raise the merchant-rule question.
struct UpdateTransaction {
  static constexpr std::string_view name = "transactions/updateTransaction";
  using Args = UpdateTransactionArgs;
  using Result = Empty;
};
// Gone from every view at once; stored as deleted when the undo window closes.
struct DeleteTransactionWithUndo {
  static constexpr std::string_view name = "transactions/deleteTransactionWithUndo";
  using Args = TransactionIdArgs;
  using Result = Empty;
};
struct UndoDelete {
  static constexpr std::string_view name = "transactions/undoDelete";
  using Args = Empty;
  using Result = Empty;
};

struct RuleFromPromptArgs {
  std::string merchantNormalized;
  std::string categoryId;
};
KESTO_RECORD(RuleFromPromptArgs, merchantNormalized, categoryId)

struct SaveRuleFromPrompt {
  static constexpr std::string_view name = "transactions/saveRuleFromPrompt";
  using Args = RuleFromPromptArgs;
  using Result = Empty;
};
struct DismissRulePrompt {
  static constexpr std::string_view name = "transactions/dismissRulePrompt";
  using Args = Empty;
  using Result = Empty;
};

struct ClearedStatementArgs {
  std::string statementId;
};
KESTO_RECORD(ClearedStatementArgs, statementId)

// The statement's rows are gone from every view.
struct RemoveStatementAndTransactions {
  static constexpr std::string_view name = "transactions/removeStatementAndTransactions";
  using Args = ClearedStatementArgs;
  using Result = Empty;
};

struct TransactionsCsvArgs {
  // Every transaction, oldest first, as "kesto-transactions.csv"; else the filtered list.
  std::optional<bool> all;
};
KESTO_RECORD(TransactionsCsvArgs, all)

struct TransactionsCsvSaved {
  bool saved = false;  // false when the user chose no file
};
KESTO_RECORD(TransactionsCsvSaved, saved)

struct ExportTransactionsCsv {
  static constexpr std::string_view name = "transactions/exportTransactionsCsv";
  using Args = TransactionsCsvArgs;
  using Result = TransactionsCsvSaved;
};

using TransactionsAreaList = List<TransactionsArea>;
using TransactionsOperationList =
    List<LoadTransactionsData, SetTransactionFilters, ResetTransactionFilters, PushFilterHistory,
         PopFilterHistory, ClearFilterHistory, RemoveFilterChip, SetTransactionsPage,
         SetExpandedRowId, OpenAddDialog, OpenEditDialog, CloseTransactionDialog,
         AddManualTransaction, UpdateTransaction, DeleteTransactionWithUndo, UndoDelete,
         SaveRuleFromPrompt, DismissRulePrompt, RemoveStatementAndTransactions,
         ExportTransactionsCsv>;

}  // namespace contract
}  // namespace kesto
