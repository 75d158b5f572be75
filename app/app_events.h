#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/contract/shell.h"
#include "insights/loaded_transactions.h"
#include "insights/transaction_filters.h"

namespace kesto {

// Stored transactions changed: a writer says what it did, without knowing who shows them.
struct TransactionsChanged {
  TransactionChange change;
};

// Show a page. With history when the user asked for it; without when a flow moved on by itself
// (the page left behind should not come back with "back").
struct NavigateTo {
  PageId page = PageId::Dashboard;
  bool keepHistory = true;
};

// Open the Transactions page on other filters, the current ones kept in its filter history.
// `narrow` gets the current filters (the defaults when `fromDefaults`) and sets what the link
// is about; `openAddDialog` opens the manual-entry dialog instead of changing the filters.
struct ShowTransactions {
  bool fromDefaults = false;
  std::function<void(TransactionFilters&)> narrow;
  bool openAddDialog = false;
};

// The import asks for one review of these queue entries together (opened from the list, or
// after "Import anyway"). The review shows even when it cannot be prepared: then empty.
struct ReviewRequested {
  std::vector<std::string> fileIds;
};

// A batch ended with these queue entries ready: they are reviewed one after another, the
// first whose review can be prepared opening now.
struct ReviewsQueued {
  std::vector<std::string> fileIds;
};

// A saved review's statements are stored and its success has been shown: the queue entries
// it was opened from are done, and the import lists name the statements.
struct StatementsCommitted {
  std::vector<std::string> fileIds;
};

// A cancelled review deleted its statements (a statement read again stays, and is not named
// here): their rows and kept copies go, and the queue entries it was opened from are done.
struct StatementsRemoved {
  std::vector<std::string> statementIds;
  std::vector<std::string> fileIds;
};

// Export every stored transaction, oldest first, read afresh from the database, to a file the
// user picks. `done` gets whether a file was written; a failure is shown and logged by the
// exporter.
struct ExportAllTransactions {
  std::function<void(bool saved)> done;
};

// Listeners of one kind of event, called in the order they were added, on the thread that
// publishes (the app thread). A listener that throws stops the ones after it and the
// exception reaches the publisher.
template <typename Event>
class EventChannel {
 public:
  using Listener = std::function<void(const Event&)>;
  void listen(Listener listener) { listeners_.push_back(std::move(listener)); }
  void publish(const Event& event) const {
    for (const Listener& listener : listeners_) listener(event);
  }

 private:
  std::vector<Listener> listeners_;
};

// The typed events that carry one area's effects to the others inside the core. Not the
// page's event stream: nothing here leaves the process.
struct AppEvents {
  EventChannel<TransactionsChanged> transactionsChanged;
  EventChannel<NavigateTo> navigateTo;
  EventChannel<ShowTransactions> showTransactions;
  EventChannel<ReviewRequested> reviewRequested;
  EventChannel<ReviewsQueued> reviewsQueued;
  EventChannel<StatementsCommitted> statementsCommitted;
  EventChannel<StatementsRemoved> statementsRemoved;
  EventChannel<ExportAllTransactions> exportAllTransactions;
};

// Makes `loaded` follow every published change, ahead of listeners added later. A change
// that cannot be followed (the database unreadable on a reload) is logged and reported
// through `failed`, and the listeners after it still run with what is held.
void followTransactionChanges(AppEvents& events, LoadedTransactions& loaded,
                              DatabaseService& database,
                              std::function<void(const std::string&)> failed);

}  // namespace kesto
