/*
 * Builds the page's picture of the import area from the queue, changing nothing in the queue.
 * importView walks the queue's files, recent statements and account groups, and a helper turns
 * each item into its view. The helpers copy the raw values and add ready-made texts beside them,
 * so the page need not format dates, amounts or counts itself.
 */
#include "app/import_view.h"

#include "app/bank_question_view.h"
#include "app/import_progress_view.h"
#include "currency/currency_format.h"
#include "import/balance_check.h"
#include "import/statement_labels.h"

namespace kesto {
namespace {

std::string periodLabel(const AccountPeriod& period) {
  // Both ends are needed; a period with only one is shown as not detected.
  if (period.periodStart.empty() || period.periodEnd.empty()) return "Period not detected";
  return formatStatementDate(period.periodStart) + " \u2014 " +
         formatStatementDate(period.periodEnd);
}

// A statement not yet saved has no currency of its own.
std::string currencyOrBase(const std::string& code) {
  return code.empty() ? baseCurrency() : code;
}

contract::ImportFileEntry entryView(const ImportFileEntry& e) {
  contract::ImportFileEntry view;
  view.id = e.id;
  view.file = e.file;
  view.processingState = e.processingState;
  view.stateLabel = processingStateLabel(e.processingState);
  view.sizeLabel = fileSizeLabel(static_cast<uint64_t>(e.file.size));
  view.errorMessage = e.errorMessage;
  view.statementId = e.statementId;
  // Only the account, the period and the number of transactions go to the page, not the
  // transactions themselves.
  if (e.parsedStatement) {
    const ParsedStatement& parsed = *e.parsedStatement;
    view.parsedSummary =
        contract::ParsedSummary{parsed.institution, parsed.accountLastFour, parsed.periodStart,
                                parsed.periodEnd, static_cast<int64_t>(parsed.transactions.size())};
  }
  view.importType = e.importType;
  view.imageBase64 = e.imageBase64;
  // The question and the progress are shown only in the state they belong to, even if the entry
  // still holds them from an earlier step.
  if (e.processingState == ProcessingState::Question && e.bankQuestion) {
    view.bankQuestion = bankQuestionView(*e.bankQuestion);
  }
  if (e.extraction && e.processingState == ProcessingState::Parsing) {
    view.progress = importProgressView(*e.extraction);
  }
  return view;
}

contract::RecentStatement recentView(const Statement& s, const Clock& clock) {
  contract::RecentStatement view;
  view.id = s.id;
  view.fileName = s.fileName;
  view.filePath = s.filePath;
  view.institution = s.institution;
  view.accountLastFour = s.accountLastFour;
  view.periodStart = s.periodStart;
  view.periodEnd = s.periodEnd;
  view.openingBalance = s.openingBalance;
  view.closingBalance = s.closingBalance;
  view.transactionCount = s.transactionCount;
  view.importedAt = s.importedAt;
  view.fileHash = s.fileHash;
  view.statementId = s.id;
  // Only the label says Unknown; the institution field itself stays empty, so the two can be told
  // apart.
  view.institutionLabel = s.institution.empty() ? "Unknown" : s.institution;
  view.transactionCountLabel = transactionCountLabel(s.transactionCount);
  view.dateLabel = localDateLabel(s.importedAt, clock);
  view.hasTransactions = s.transactionCount > 0;
  return view;
}

// Adds up the transactions while it builds the periods, so the total is ready for the summary
// label. Two periods of 40 and 2 transactions give "2 statements · 42 transactions".
contract::AccountStatementGroup groupView(const AccountStatementGroup& group,
                                          const std::map<std::string, std::string>& names) {
  contract::AccountStatementGroup view;
  view.accountKey = group.accountKey;
  view.institution = group.institution;
  view.accountLastFour = group.accountLastFour;
  for (const AccountPeriod& p : group.periods) {
    view.transactionTotal += p.transactionCount;
    const BalanceStatus check = parseBalanceStatus(p.balanceCheck);
    view.periods.push_back(
        {p.statementId, p.fileName, p.periodStart, p.periodEnd, p.transactionCount, p.importedAt,
         periodLabel(p), std::to_string(p.transactionCount) + " transactions", p.currency, check,
         balanceCheckTitle(check, p.balanceDifference.value_or(0), currencyOrBase(p.currency))});
  }
  // back() needs at least one period; a group without any keeps its currency and balance label
  // unset.
  if (!group.periods.empty()) {
    // Periods are in time order: the last is the latest statement.
    const AccountPeriod& latest = group.periods.back();
    view.currency = latest.currency;
    std::string label = formatCurrency(latest.closingBalance, currencyOrBase(latest.currency));
    if (!latest.periodEnd.empty()) label += " on " + formatStatementDate(latest.periodEnd);
    view.latestBalanceLabel = std::move(label);
  }
  // Custom names are looked up by account key. Without one, customName stays unset and the key
  // itself is displayed.
  const auto name = names.find(group.accountKey);
  if (name != names.end()) view.customName = name->second;
  view.displayName = view.customName.value_or(group.accountKey);
  const std::size_t count = group.periods.size();
  view.summaryLabel = std::to_string(count) + (count == 1 ? " statement" : " statements") +
                      " \u00b7 " + std::to_string(view.transactionTotal) + " transactions";
  return view;
}

}  // namespace

contract::ImportState importView(const ImportQueue& queue, const Clock& clock) {
  contract::ImportState view;
  for (const ImportFileEntry& e : queue.files()) {
    // Entries of other import types share the queue but are not listed here.
    if (e.importType == ImportType::Pdf) view.files.push_back(entryView(e));
  }
  view.isProcessing = queue.isProcessing();
  view.isDragOver = queue.isDragOver();
  view.activeReviewFileId = queue.activeReviewFileId();
  view.pendingReviewFileIds = queue.pendingReviewFileIds();
  view.reviewQueueTotal = queue.reviewQueueTotal();
  for (const Statement& s : queue.recentStatements()) {
    view.recentStatements.push_back(recentView(s, clock));
  }
  for (const AccountStatementGroup& g : queue.accountStatementGroups()) {
    view.accountStatementGroups.push_back(groupView(g, queue.accountNames()));
  }
  view.accountNames = queue.accountNames();
  return view;
}

}  // namespace kesto
