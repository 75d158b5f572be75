/*
 * Holds the transaction list's filters, dialogs, pending delete and rule prompt, and turns them
 * with the loaded rows into the state the page shows. Edits go to the database first and are then
 * announced through the transactionsChanged event; a delete is announced at once and written when
 * its undo time ends. This object listens to the same event, marks its view stale and rebuilds it
 * in refreshView at the next read. Methods that depend on the filtered rows must therefore call
 * refreshView before using filtered_ or page_.
 */
#include "app/transactions_area.h"

#include <algorithm>
#include <cmath>

#include "app/operations.h"
#include "app/state_hub.h"
#include "app/transactions_export.h"
#include "categorization/category_rules.h"
#include "categorization/merchant_normalizer.h"
#include "categorization/rule_application.h"
#include "common/error.h"
#include "common/ids.h"
#include "common/log.h"
#include "common/text.h"
#include "currency/currency_format.h"
#include "currency/decimal_text.h"
#include "insights/periods.h"
#include "storage/account_store.h"
#include "storage/category_store.h"
#include "storage/rule_store.h"
#include "storage/statement_store.h"
#include "storage/transaction_store.h"

namespace kesto {
namespace {

// A date filter as given: none for none or "", else a day yyyy-MM-dd.
std::optional<std::string> filterDay(const std::optional<std::string>& value, const char* field) {
  if (!value || value->empty()) return std::nullopt;
  if (!parseIsoDate(*value)) {
    throw Error(std::string("Filter \"") + field + "\" must be a date yyyy-MM-dd: " + *value);
  }
  return value;
}

Money money(double value) {
  return Money{value, formatCurrency(value)};
}

}  // namespace

// The initialisers of loaded_ and events_ read env_ because env has been moved from, so env_ has
// to be declared before them in the class.
TransactionsArea::TransactionsArea(TransactionsEnvironment env)
    : env_(std::move(env)), loaded_(env_.loaded), events_(env_.events) {
  if (!events_) {
    ownEvents_ = std::make_unique<AppEvents>();
    events_ = ownEvents_.get();
  }
  // Without shared rows from the environment the area keeps its own. They are hooked to the event
  // before the area's own listener is added below, since onTransactionsChanged reads the index
  // straight away and needs the rows already updated.
  if (!loaded_) {
    ownLoaded_ = std::make_unique<LoadedTransactions>();
    loaded_ = ownLoaded_.get();
    followTransactionChanges(*events_, *loaded_, env_.database, [this](const std::string&) {
      if (env_.errorToast) env_.errorToast(kSaveErrorToast);
    });
  }
  events_->transactionsChanged.listen(
      [this](const TransactionsChanged& e) { onTransactionsChanged(e); });
  events_->showTransactions.listen([this](const ShowTransactions& e) { show(e); });
}

// At shutdown the executor is already stopped, so a delete still waiting for its timer is
// carried out here rather than silently coming back on the next start.
TransactionsArea::~TransactionsArea() {
  if (!pendingDelete_) return;
  // An exception that left a destructor would end the program, so a failure is logged and goes no
  // further.
  try {
    deleteTransaction(env_.database, pendingDelete_->transaction.id);
  } catch (const std::exception& e) {
    log::error("Failed to finalize delete:", e.what());
  }
}

// Reports a failure but does not rethrow it; the callers follow with throw so that the operation
// fails as well.
void TransactionsArea::failWithToast(const char* logMessage, const std::exception& e) {
  log::error(logMessage, e.what());
  if (env_.errorToast) env_.errorToast(kSaveErrorToast);
}

std::optional<std::string> TransactionsArea::pendingDeleteId() const {
  if (!pendingDelete_) return std::nullopt;
  return pendingDelete_->transaction.id;
}

// Turns an id into a row position or throws. A position is good only while the rows stay as they
// are, so look it up again after a change.
std::size_t TransactionsArea::require(const std::string& id) const {
  const auto position = loaded_->table().find(id);
  if (!position) throw Error("No such transaction: " + id);
  return *position;
}

void TransactionsArea::publish(TransactionChange change) {
  events_->transactionsChanged.publish(TransactionsChanged{std::move(change)});
}

// Only a full replacement reads categories, rules and account names again. Any other change just
// marks the view stale and recomputes the merchant and account lists.
void TransactionsArea::onTransactionsChanged(const TransactionsChanged& event) {
  if (std::holds_alternative<AllRowsReplaced>(event.change)) reloadLists();
  viewStale_ = true;
  refreshDistinctLists();
}

void TransactionsArea::reloadLists() {
  try {
    DatabaseService& db = env_.database;
    // All three reads finish in locals before a member is assigned, so a failure in any of them
    // leaves the earlier set whole instead of mixing old and new lists.
    auto categories = listCategories(db);
    auto rules = listRules(db);
    auto names = loadAccountNames(db);
    categories_ = std::move(categories);
    rules_ = std::move(rules);
    accountNames_ = std::move(names);
  } catch (const std::exception& e) {
    log::error("Failed to load transactions data:", e.what());
    if (env_.errorToast) env_.errorToast(kSaveErrorToast);
  }
}

void TransactionsArea::loadTransactionsData() {
  // The loading flag is raised for the first load only; a later reload keeps the present rows on
  // show without it.
  const bool setLoading = !hasLoaded_;
  if (setLoading) isLoading_ = true;
  // The rows and lists are not read here: the event makes the listeners do it, among them
  // onTransactionsChanged, which calls reloadLists.
  publish(AllRowsReplaced{});
  if (setLoading) isLoading_ = false;
  hasLoaded_ = true;
}

void TransactionsArea::setFilters(const TransactionFiltersPatch& patch) {
  // Works on a copy, so a date that filterDay refuses throws before filters_ has changed in part.
  TransactionFilters next = filters_;
  if (patch.searchQuery) next.searchQuery = *patch.searchQuery;
  if (patch.dateRangePreset) next.dateRangePreset = *patch.dateRangePreset;
  // Two levels of optional: an absent patch field keeps the current date, while a present one that
  // is none or "" clears it.
  if (patch.customDateStart)
    next.customDateStart = filterDay(*patch.customDateStart, "customDateStart");
  if (patch.customDateEnd) next.customDateEnd = filterDay(*patch.customDateEnd, "customDateEnd");
  if (patch.categoryIds) next.categoryIds = *patch.categoryIds;
  if (patch.account) next.account = *patch.account;
  if (patch.amountMin) next.amountMin = *patch.amountMin;
  if (patch.amountMax) next.amountMax = *patch.amountMax;
  if (patch.typeFilter) next.typeFilter = *patch.typeFilter;
  if (patch.sortField) next.sortField = *patch.sortField;
  if (patch.sortDirection) next.sortDirection = *patch.sortDirection;
  if (patch.excludeTransfers) next.excludeTransfers = *patch.excludeTransfers;
  filters_ = std::move(next);
  viewStale_ = true;
}

void TransactionsArea::resetFilters() {
  filters_ = TransactionFilters{};
  viewStale_ = true;
}

void TransactionsArea::pushFilterHistory() {
  history_.push_back(filters_);
  // The oldest entry is at the front and is dropped once the limit is passed; popFilterHistory
  // takes from the back.
  if (history_.size() > kMaxFilterHistory) history_.erase(history_.begin());
}

void TransactionsArea::show(const ShowTransactions& request) {
  // A request for the add dialog leaves the filters and their history untouched.
  if (request.openAddDialog) {
    openAddDialog();
    return;
  }
  // Saved before the change, so that popFilterHistory leads back to the filters in force before
  // the jump.
  pushFilterHistory();
  TransactionFilters next = request.fromDefaults ? TransactionFilters{} : filters_;
  if (request.narrow) request.narrow(next);
  filters_ = std::move(next);
  viewStale_ = true;
}

void TransactionsArea::popFilterHistory() {
  if (history_.empty()) return;
  filters_ = history_.back();
  history_.pop_back();
  viewStale_ = true;
}

void TransactionsArea::clearFilterHistory() {
  history_.clear();
}

void TransactionsArea::removeFilterChip(FilterKind kind) {
  removeFilterCondition(filters_, kind);
  viewStale_ = true;
}

void TransactionsArea::setPage(int64_t page) {
  // Has to come first: a stale view would give the wrong page count, and a refresh afterwards
  // could put page_ back to 1 and lose the request.
  refreshView();
  // Rounds up, with at least one page for an empty list. With a page size of 50, 101 rows give
  // (101 + 49) / 50 = 3 pages, so a request for 9 becomes 3 and one for 0 becomes 1.
  const std::size_t pages =
      std::max<std::size_t>(1, (filtered_.size() + kPageSize - 1) / kPageSize);
  page_ = static_cast<std::size_t>(std::clamp<int64_t>(page, 1, static_cast<int64_t>(pages)));
}

void TransactionsArea::setExpandedRowId(std::optional<std::string> id) {
  expandedRowId_ = std::move(id);
}

void TransactionsArea::openAddDialog() {
  // An empty editingTransaction_ with the dialog open means adding; a filled one means editing.
  editingTransaction_.reset();
  addModalOpen_ = true;
}

void TransactionsArea::openEditDialog(const std::string& id) {
  // Keeps a copy, so the dialog goes on showing the row as it was when opened. An unknown id
  // throws before the dialog opens.
  editingTransaction_ = loaded_->table().at(require(id));
  addModalOpen_ = true;
}

void TransactionsArea::closeDialog() {
  addModalOpen_ = false;
  editingTransaction_.reset();
}

Transaction TransactionsArea::addManualTransaction(const ManualTransactionInput& input) {
  Transaction t;
  t.date = input.date;
  if (!parseIsoDate(t.date)) throw Error("The date must be a day yyyy-MM-dd: " + t.date);
  t.merchant = trimWhiteSpace(input.merchant);
  if (t.merchant.empty()) throw Error("The merchant is required");
  t.amount = input.amount;
  if (!std::isfinite(t.amount)) throw Error("The amount must be a number");
  if (t.amount == 0) throw Error("The amount must not be 0");
  t.description = input.description.value_or("");
  t.category = input.category;
  t.notes = input.notes.value_or("");
  t.reimbursedAmount = input.reimbursedAmount.value_or(0.0);
  // Written as a negated comparison so that NaN, which fails every comparison, is refused along
  // with negative values.
  if (!(t.reimbursedAmount >= 0)) throw Error("The reimbursed amount cannot be negative");
  t.merchantNormalized = normalizeMerchant(t.merchant);
  // A matching merchant rule wins over the category given in the input. The lookup uses the
  // normalised merchant, so it must follow the line above.
  if (auto rule = findMatchingRule(rules_, t.merchantNormalized)) t.category = rule->categoryId;
  t.id = randomUuid();
  t.isManual = true;
  t.confidence = 1;
  t.createdAt = env_.clock.nowIso();
  t.updatedAt = t.createdAt;
  try {
    // The dialog closes and the row is announced only after the insert succeeds; on failure the
    // dialog stays open and the exception goes on to the caller.
    insertTransaction(env_.database, t);
  } catch (const std::exception& e) {
    failWithToast("Failed to add transaction:", e);
    throw;
  }
  closeDialog();
  publish(RowAdded{t});
  return t;
}

void TransactionsArea::updateTransaction(const std::string& id, TransactionUpdate update) {
  const std::size_t position = require(id);
  // The trimmed merchant is written back into update, so the database and the copy in memory get
  // the same text.
  if (update.merchant) {
    update.merchant = trimWhiteSpace(*update.merchant);
    // The page has no normaliser of its own; the key follows the merchant unless it is given.
    if (!update.merchantNormalized) update.merchantNormalized = normalizeMerchant(*update.merchant);
  }
  if (update.date && !parseIsoDate(*update.date)) {
    throw Error("The date must be a day yyyy-MM-dd: " + *update.date);
  }
  // The changes are made to a copy, which replaces the held row through RowUpdated once the
  // database has accepted them. A new field in TransactionUpdate needs its own line below, or the
  // list would show the old value until the next reload.
  Transaction row = loaded_->table().at(position);
  const std::string previousCategory = row.category;
  try {
    updateTransactionFields(env_.database, env_.clock, id, update);
  } catch (const std::exception& e) {
    // Unlike a failed add, a failed update closes the dialog.
    closeDialog();
    failWithToast("Failed to update transaction:", e);
    throw;
  }
  if (update.date) row.date = *update.date;
  if (update.merchant) row.merchant = *update.merchant;
  if (update.merchantNormalized) row.merchantNormalized = *update.merchantNormalized;
  if (update.description) row.description = *update.description;
  if (update.amount) row.amount = *update.amount;
  if (update.category) row.category = *update.category;
  if (update.tags) row.tags = *update.tags;
  if (update.notes) row.notes = *update.notes;
  if (update.reimbursedAmount) row.reimbursedAmount = *update.reimbursedAmount;
  if (update.isExcluded) row.isExcluded = *update.isExcluded;
  if (update.originalCurrency) row.originalCurrency = *update.originalCurrency;
  if (update.originalAmount) row.originalAmount = *update.originalAmount;
  if (update.exchangeRate) row.exchangeRate = *update.exchangeRate;
  row.updatedAt = env_.clock.nowIso();
  expandedRowId_.reset();
  closeDialog();
  publish(RowUpdated{row});
  // An edit that leaves the category out never raises the prompt. Otherwise rulePromptKey compares
  // the old and new category and gives the merchant key to offer a rule for, or none.
  if (update.category) {
    if (auto key = rulePromptKey(previousCategory, row.category, row.merchant, rules_)) {
      auto category = std::find_if(categories_.begin(), categories_.end(),
                                   [&](const Category& c) { return c.id == row.category; });
      // The id stands in for the name when the category is not in the list.
      rulePrompt_ =
          MerchantRulePrompt{*key, row.merchant, row.category,
                             category != categories_.end() ? category->name : row.category};
    }
  }
}

void TransactionsArea::finalizePendingNow() {
  if (!pendingDelete_) return;
  env_.timers.cancel(pendingDelete_->timer);
  // Copied first, because the reset on the next line destroys the transaction that holds the id.
  const std::string id = pendingDelete_->transaction.id;
  pendingDelete_.reset();
  deleteTransaction(env_.database, id);
}

void TransactionsArea::deleteTransactionWithUndo(const std::string& id) {
  try {
    // Just one delete can wait at a time, so an earlier one is written now and can no longer be
    // undone. If that fails, the new delete does not begin.
    finalizePendingNow();
  } catch (const std::exception& e) {
    failWithToast("Failed to delete transaction:", e);
    throw;
  }
  // Copied while the row is still in the table, since RowDeleted is about to take it out and
  // undoDelete needs the whole row.
  Transaction removed = loaded_->table().at(require(id));
  expandedRowId_.reset();
  const TimerId timer = env_.timers.postDelayed(kUndoWindow, [this, id] {
    // Acts only if this very delete is still waiting; after an undo or a newer delete the callback
    // has nothing to do.
    if (!pendingDelete_ || pendingDelete_->transaction.id != id) return;
    try {
      deleteTransaction(env_.database, id);
    } catch (const std::exception& e) {
      log::error("Failed to finalize delete:", e.what());
      if (env_.errorToast) env_.errorToast(kSaveErrorToast);
    }
    pendingDelete_.reset();
  });
  pendingDelete_ = PendingDelete{std::move(removed), timer};
  // The row leaves the list at once, while its database record stays until the timer runs, another
  // delete begins or the area is destroyed.
  publish(RowDeleted{id});
}

void TransactionsArea::undoDelete() {
  if (!pendingDelete_) return;
  // The database still holds the row, so an undo only stops the timer and announces the kept copy
  // again; nothing is written. Once the timer has run there is nothing left to undo.
  env_.timers.cancel(pendingDelete_->timer);
  Transaction restored = std::move(pendingDelete_->transaction);
  pendingDelete_.reset();
  publish(RowAdded{std::move(restored)});
}

void TransactionsArea::saveRuleFromPrompt(const std::string& merchantNormalized,
                                          const std::string& categoryId) {
  try {
    // The qualified name picks the free function; without it the call would resolve to this
    // member.
    kesto::saveRuleFromPrompt(env_.database, env_.clock, rules_, merchantNormalized, categoryId);
  } catch (const std::exception& e) {
    rulePrompt_.reset();
    failWithToast("Failed to save merchant rule:", e);
    throw;
  }
  rulePrompt_.reset();
}

void TransactionsArea::dismissRulePrompt() {
  rulePrompt_.reset();
}

void TransactionsArea::removeStatementAndTransactions(const std::string& statementId) {
  // Only announces the change; this method does no database work of its own.
  publish(StatementCleared{statementId});
}

// The merchants (non-empty) and the accounts of the rows held, each sorted byte-wise.
void TransactionsArea::refreshDistinctLists() {
  const TransactionIndex& index = loaded_->index();
  std::vector<std::string> merchants;
  for (std::string_view m : index.merchants) {
    // The index holds views, so the names are copied into strings that stay valid when the index
    // changes.
    if (!m.empty()) merchants.emplace_back(m);
  }
  // Marks the accounts that some row refers to, because a key may be listed without a row using
  // it. A negative slot means the row has no account.
  std::vector<char> used(index.accountKeys.size(), 0);
  for (int32_t slot : index.accountSlots) {
    if (slot >= 0) used[static_cast<std::size_t>(slot)] = 1;
  }
  std::vector<std::string> accounts;
  for (std::size_t k = 0; k < used.size(); ++k) {
    if (used[k]) accounts.push_back(index.accountKeys[k]);
  }
  for (auto* list : {&merchants, &accounts}) {
    std::sort(list->begin(), list->end());
    // std::unique drops only neighbouring duplicates, so it depends on the sort before it.
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  distinctMerchants_ = std::move(merchants);
  distinctAccounts_ = std::move(accounts);
}

void TransactionsArea::exportTransactionsCsv(
    bool allOldestFirst, std::function<void(bool, std::optional<std::string>)> done) {
  const TransactionTable& table = loaded_->table();
  std::vector<uint32_t> rows;
  // Either every held row in date order, or the rows of the current filters in the order shown.
  // The dates compare correctly as text because yyyy-MM-dd puts the year first.
  if (allOldestFirst) {
    rows.resize(table.size());
    for (uint32_t i = 0; i < rows.size(); ++i) rows[i] = i;
    // The list is newest first with equal dates in store order; oldest first keeps that
    // store order within a date.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](uint32_t a, uint32_t b) { return table.date(a) < table.date(b); });
  } else {
    rows = filtered();
  }
  auto fail = [done](const std::string& text) {
    log::error("Export CSV failed:", text);
    done(false, text);
  };
  if (!env_.dialogs || !env_.files) {
    if (env_.errorToast) env_.errorToast("Could not export transactions.");
    fail("no save dialog or file access is available");
    return;
  }
  // Built before the dialog opens, so the file holds the rows as they were at the request even if
  // they change while the user picks a path. The shared pointer spares the callbacks a copy of the
  // text each.
  auto csv = std::make_shared<std::string>(
      transactionsCsv(table, rows, categories_, loaded_->statements(), accountNames_));
  const std::string defaultName = allOldestFirst ? "kesto-transactions.csv" : "transactions.csv";
  env_.dialogs->save(defaultName, {FileFilter{"CSV", {"csv"}}}, "Export Transactions",
                     [this, csv, done, fail](std::optional<std::string> path) {
                       // No path means the user backed out: saved is false and there is no error
                       // text, which tells it apart from a failure.
                       if (!path) {
                         done(false, std::nullopt);
                         return;
                       }
                       Files* files = env_.files;
                       // Captures the file access, the text and the path but not this, as it may
                       // run away from the app thread.
                       auto write = [files, csv, target = *path] {
                         files->writeFile(target, *csv);
                       };
                       auto after = [this, done, fail, target = *path](std::exception_ptr error) {
                         if (!error) {
                           env_.dialogs->saved(target);
                           done(true, std::nullopt);
                           return;
                         }
                         try {
                           // Thrown again only to reach the message inside the exception_ptr.
                           std::rethrow_exception(error);
                         } catch (const std::exception& e) {
                           if (env_.errorToast) env_.errorToast("Could not export transactions.");
                           fail(e.what());
                         }
                       };
                       if (env_.background) {
                         env_.background(write, after);
                       } else {
                         // Without a background runner the same two steps run in place, and a
                         // failed write is caught so that both routes end in after.
                         std::exception_ptr error;
                         try {
                           write();
                         } catch (...) {
                           error = std::current_exception();
                         }
                         after(error);
                       }
                     });
}

const std::vector<uint32_t>& TransactionsArea::filtered() {
  refreshView();
  return filtered_;
}

void TransactionsArea::refreshView() {
  const std::string today = env_.clock.todayLocal();
  // Two changes need no call to this object: a new day, which can move a date range that counts
  // from today, and a new revision of the loaded rows.
  if (today != viewToday_ || loaded_->revision() != viewRevision_) viewStale_ = true;
  if (!viewStale_) return;
  const TransactionIndex& index = loaded_->index();
  viewToday_ = today;
  viewRevision_ = loaded_->revision();
  // The figures do not depend on the order, and read memory in sequence before the sort.
  std::vector<uint32_t> next =
      selectTransactions(index, filters_, FilterContext{today, &categories_});
  summary_ = summarize(index, next, categories_);
  chart_ = spendingByCategory(index, next, categories_, filters_.categoryIds.size());
  sortTransactions(next, index, filters_);
  // Back to the first page only if the row positions or their order differ; an edit that leaves
  // the list the same keeps the user's page.
  if (next != filtered_) page_ = 1;
  filtered_ = std::move(next);
  // Cleared last, so a step that throws leaves the view stale and the next read tries again.
  viewStale_ = false;
}

std::string TransactionsArea::accountLabelOf(const Transaction& t) const {
  // A row without a statement is labelled only when entered by hand; one whose statement is not
  // loaded gets an empty label.
  if (!t.statementId) return t.isManual ? "Manual Entry" : "";
  for (const Statement& s : loaded_->statements()) {
    if (s.id == *t.statementId) return accountLabel(s, accountNames_);
  }
  return "";
}

TransactionRow TransactionsArea::row(const Transaction& t) const {
  TransactionRow row;
  static_cast<Transaction&>(row) = t;
  row.displayDate = formatDisplayDate(t.date);
  row.amountText = formatCurrency(t.amount);
  auto category = std::find_if(categories_.begin(), categories_.end(),
                               [&](const Category& c) { return c.id == t.category; });
  const bool known = category != categories_.end();
  // A category that is not in the list shows its id and the fallback colour.
  row.categoryName = known ? category->name : t.category;
  row.categoryColor = known ? category->color : std::string(defaultCategoryFallback);
  row.accountLabel = accountLabelOf(t);
  const bool reimbursed = t.reimbursedAmount > 0;
  // For an amount of -80, a reimbursement of 80 counts as full; one of 30 does not and leaves an
  // effective amount of -80 + 30 = -50.
  row.fullyReimbursed = reimbursed && t.reimbursedAmount >= std::fabs(t.amount);
  if (reimbursed) {
    row.reimbursedText = formatCurrency(t.reimbursedAmount);
    row.effectiveText = formatCurrency(t.amount + t.reimbursedAmount);
  }
  row.foreignLine = foreignLine(t.originalCurrency, t.originalAmount, t.exchangeRate);
  // The dereferences below rely on foreignLine giving a value only when currency, amount and rate
  // are all set.
  if (row.foreignLine) {
    row.originalAmountText =
        formatCurrency(*t.originalAmount, *t.originalCurrency) + " " + *t.originalCurrency;
    row.exchangeRateText = fixedDecimals(*t.exchangeRate, 4);
  }
  if (t.statementId) {
    for (const Statement& s : loaded_->statements()) {
      if (s.id == *t.statementId && !s.fileName.empty()) row.statementFileName = s.fileName;
    }
  }
  return row;
}

TransactionsState TransactionsArea::state() {
  refreshView();
  const std::size_t total = filtered_.size();
  const std::size_t pages = std::max<std::size_t>(1, (total + kPageSize - 1) / kPageSize);
  // Keeps first from passing total; otherwise last - first would wrap round, as both are unsigned.
  if (page_ > pages) page_ = pages;
  // With a page size of 50 and 120 rows, page 3 has first = 100 and last = 120, shown to the user
  // as 101 to 120.
  const std::size_t first = (page_ - 1) * kPageSize;
  const std::size_t last = std::min(total, first + kPageSize);

  TransactionsState view;
  view.isLoading = isLoading_;
  view.hasLoaded = hasLoaded_;
  view.totalCount = static_cast<int64_t>(loaded_->table().size());
  view.filters = filters_;
  view.isFilterActive = filters_.isActive();
  view.advancedFilterCount = filters_.advancedCount();
  for (FilterChip& c : filterChips(filters_, categories_)) {
    view.filterChips.push_back({c.kind, std::move(c.label)});
  }
  for (const TransactionFilters& f : history_) {
    FilterHistoryEntry entry;
    static_cast<TransactionFilters&>(entry) = f;
    entry.advancedCount = f.advancedCount();
    view.filterHistory.push_back(std::move(entry));
  }
  view.summary = {summary_.transactions, money(summary_.spent), money(summary_.income),
                  money(summary_.investments), money(summary_.net)};
  for (const CategorySpending& c : chart_) {
    view.spendingByCategory.push_back(
        {c.categoryId, c.name, c.color, c.amount, formatCurrency(c.amount), c.percentage});
  }
  view.page = static_cast<int64_t>(page_);
  view.totalPages = static_cast<int64_t>(pages);
  view.filteredCount = static_cast<int64_t>(total);
  // An empty list reads 0 to 0 instead of 1 to 0.
  view.rangeStart = total == 0 ? 0 : static_cast<int64_t>(first + 1);
  view.rangeEnd = static_cast<int64_t>(last);
  view.rows.reserve(last - first);
  // Display texts are worked out for the rows of this page only, not for the whole filtered list.
  for (std::size_t i = first; i < last; ++i) {
    view.rows.push_back(row(loaded_->table().at(filtered_[i])));
  }
  view.categories = categories_;
  view.merchantRules = rules_;
  view.distinctMerchants = distinctMerchants_;
  for (const std::string& key : distinctAccounts_) {
    auto name = accountNames_.find(key);
    // An account without a name of its own is listed under its key.
    view.distinctAccounts.push_back({key, name != accountNames_.end() ? name->second : key});
  }
  view.expandedRowId = expandedRowId_;
  if (editingTransaction_) view.editingTransaction = row(*editingTransaction_);
  view.addModalOpen = addModalOpen_;
  // Built from the copy kept for undo, since the row has already been announced as deleted.
  if (pendingDelete_) view.pendingDelete = PendingDeletion{row(pendingDelete_->transaction)};
  view.merchantRulePrompt = rulePrompt_;
  view.baseCurrency = baseCurrency();
  return view;
}

void TransactionsArea::registerWith(OperationRegistry& ops, StateHub& hub) {
  namespace c = contract;
  // Adding the area takes a snapshot at once, so state() must already work when this is called.
  hub.publish<c::TransactionsArea>([this] { return state(); });
  ops.on<c::LoadTransactionsData>([this] { loadTransactionsData(); });
  ops.on<c::SetTransactionFilters>(
      [this](const TransactionFiltersPatch& patch) { setFilters(patch); });
  ops.on<c::ResetTransactionFilters>([this] { resetFilters(); });
  ops.on<c::PushFilterHistory>([this] { pushFilterHistory(); });
  ops.on<c::PopFilterHistory>([this] { popFilterHistory(); });
  ops.on<c::ClearFilterHistory>([this] { clearFilterHistory(); });
  ops.on<c::RemoveFilterChip>(
      [this](const c::FilterChipArgs& args) { removeFilterChip(args.key); });
  ops.on<c::SetTransactionsPage>(
      [this](const c::TransactionsPageArgs& args) { setPage(args.page); });
  ops.on<c::SetExpandedRowId>(
      [this](const c::ExpandedRowArgs& args) { setExpandedRowId(args.id); });
  ops.on<c::OpenAddDialog>([this] { openAddDialog(); });
  ops.on<c::OpenEditDialog>([this](const c::TransactionIdArgs& args) { openEditDialog(args.id); });
  ops.on<c::CloseTransactionDialog>([this] { closeDialog(); });
  ops.on<c::AddManualTransaction>(
      [this](const ManualTransactionInput& input) { return addManualTransaction(input); });
  ops.on<c::UpdateTransaction>(
      [this](const c::UpdateTransactionArgs& args) { updateTransaction(args.id, args.changes); });
  ops.on<c::DeleteTransactionWithUndo>(
      [this](const c::TransactionIdArgs& args) { deleteTransactionWithUndo(args.id); });
  ops.on<c::UndoDelete>([this] { undoDelete(); });
  ops.on<c::SaveRuleFromPrompt>([this](const c::RuleFromPromptArgs& args) {
    saveRuleFromPrompt(args.merchantNormalized, args.categoryId);
  });
  ops.on<c::DismissRulePrompt>([this] { dismissRulePrompt(); });
  ops.on<c::RemoveStatementAndTransactions>([this](const c::ClearedStatementArgs& args) {
    removeStatementAndTransactions(args.statementId);
  });
  ops.on<c::ExportTransactionsCsv>(
      [this](const c::TransactionsCsvArgs& args, Reply<c::TransactionsCsvSaved> done) {
        // Without the argument the filtered rows are exported. A cancelled dialog is a successful
        // answer with saved false; only an error text makes the operation fail.
        exportTransactionsCsv(args.all.value_or(false),
                              [done](bool saved, std::optional<std::string> error) {
                                if (error) {
                                  done.fail(*error);
                                } else {
                                  done.ok({saved});
                                }
                              });
      });
}

}  // namespace kesto
