#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_events.h"
#include "app/contract/transactions.h"
#include "app/host.h"
#include "common/clock.h"
#include "common/executor.h"
#include "insights/loaded_transactions.h"
#include "insights/transaction_query.h"
#include "storage/database_service.h"
#include "storage/merchant_rule.h"
#include "storage/transaction_table.h"

namespace kesto {

class OperationRegistry;
class StateHub;

// What the Transactions page area needs from the rest of the core; tests lend their own.
struct TransactionsEnvironment {
  DatabaseService& database;
  const Clock& clock;
  Executor& timers;  // the undo timer; the app thread in the program
  std::function<void(const std::string&)> errorToast;
  Dialogs* dialogs = nullptr;
  Files* files = nullptr;
  // Runs `work` away from the app thread, then `after` back on it with the failure if any.
  std::function<void(std::function<void()> work, std::function<void(std::exception_ptr)> after)>
      background;
  // The rows every page shares and the events that keep them current; without them the area
  // holds its own, following its own changes only.
  LoadedTransactions* loaded = nullptr;
  AppEvents* events = nullptr;
};

// The `transactions` area: every stored transaction with the page's filters, and the
// operations that read and write them (app/contract/transactions.h). The page receives a view: the
// filters, the figures, the chart entries and the rows of the current page; all filtering, sorting
// and summing happens here, on the app thread, on the shared loaded rows. Its writes reach those
// rows (and every other view of them) as `TransactionsChanged` events.
class TransactionsArea {
 public:
  static constexpr std::size_t kPageSize = 100;
  static constexpr std::size_t kMaxFilterHistory = 10;
  static constexpr std::chrono::milliseconds kUndoWindow{10000};
  static constexpr const char* kSaveErrorToast =
      "Something went wrong saving your data. Your recent changes may not have been saved.";

  explicit TransactionsArea(TransactionsEnvironment env);
  ~TransactionsArea();
  TransactionsArea(const TransactionsArea&) = delete;
  TransactionsArea& operator=(const TransactionsArea&) = delete;

  void registerWith(OperationRegistry& registry, StateHub& state);

  // The view the page receives.
  TransactionsState state();

  // The area's operations, each registered under its declared name.
  void loadTransactionsData();
  void setFilters(const TransactionFiltersPatch& fields);
  void resetFilters();
  void pushFilterHistory();
  // Another page's link into this one (see ShowTransactions).
  void show(const ShowTransactions& request);
  void popFilterHistory();
  void clearFilterHistory();
  void removeFilterChip(FilterKind kind);
  void setPage(int64_t page);
  void setExpandedRowId(std::optional<std::string> id);
  void openAddDialog();
  void openEditDialog(const std::string& id);
  void closeDialog();
  Transaction addManualTransaction(const ManualTransactionInput& input);
  void updateTransaction(const std::string& id, TransactionUpdate update);
  void deleteTransactionWithUndo(const std::string& id);
  void undoDelete();
  void saveRuleFromPrompt(const std::string& merchantNormalized, const std::string& categoryId);
  void dismissRulePrompt();
  void removeStatementAndTransactions(const std::string& statementId);
  // Asks where to save, then writes the file; `done` gets whether a file was written, or
  // the failure text.
  void exportTransactionsCsv(
      bool allOldestFirst, std::function<void(bool saved, std::optional<std::string> error)> done);

  const TransactionTable& transactions() const { return loaded_->table(); }
  LoadedTransactions& loaded() { return *loaded_; }
  AppEvents& events() { return *events_; }
  const TransactionFilters& filters() const { return filters_; }
  const std::vector<TransactionFilters>& filterHistory() const { return history_; }
  const std::vector<MerchantRule>& merchantRules() const { return rules_; }
  const std::optional<MerchantRulePrompt>& merchantRulePrompt() const { return rulePrompt_; }
  std::optional<std::string> pendingDeleteId() const;
  // The filtered rows in their order (positions into `transactions()`).
  const std::vector<uint32_t>& filtered();

 private:
  struct PendingDelete {
    Transaction transaction;
    TimerId timer = 0;
  };

  void failWithToast(const char* logMessage, const std::exception& e);
  // The position of the row, or an error naming the id.
  std::size_t require(const std::string& id) const;
  void publish(TransactionChange change);
  void onTransactionsChanged(const TransactionsChanged& event);
  // The categories, rules and account names the rows are shown with.
  void reloadLists();
  void refreshDistinctLists();
  void finalizePendingNow();
  void refreshView();
  TransactionRow row(const Transaction& t) const;
  std::string accountLabelOf(const Transaction& t) const;

  TransactionsEnvironment env_;
  std::unique_ptr<LoadedTransactions> ownLoaded_;
  std::unique_ptr<AppEvents> ownEvents_;
  LoadedTransactions* loaded_;
  AppEvents* events_;
  std::vector<Category> categories_;
  std::vector<MerchantRule> rules_;
  std::vector<std::string> distinctMerchants_;
  std::vector<std::string> distinctAccounts_;
  std::map<std::string, std::string> accountNames_;
  TransactionFilters filters_;
  std::vector<TransactionFilters> history_;
  std::optional<std::string> expandedRowId_;
  std::optional<Transaction> editingTransaction_;
  std::optional<PendingDelete> pendingDelete_;
  bool isLoading_ = false;
  bool hasLoaded_ = false;
  bool addModalOpen_ = false;
  std::optional<MerchantRulePrompt> rulePrompt_;
  std::size_t page_ = 1;

  // The view, rebuilt only when what it reads changed.
  bool viewStale_ = true;
  uint64_t viewRevision_ = 0;
  std::vector<uint32_t> filtered_;
  SummaryFigures summary_;
  std::vector<CategorySpending> chart_;
  std::string viewToday_;
};

}  // namespace kesto
