/*
 * Reads a statement by sending its page groups to a language model from several threads and
 * merging the replies into one result. extractPageGroups builds a GroupExtraction, whose
 * constructor prepares the messages before the first call. In run() the threads take group indexes
 * from a shared counter, and runGroup puts the retry and error rules around readGroup. readGroup
 * turns a reply into rows, calling itself on two halves when the reply was cut, and mergeParts
 * joins both such halves and, at the end, the groups. The threads share the ProgressBoard, a stop
 * flag and the first fatal error.
 */
#include "import/group_extraction.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "common/error.h"
#include "common/http_client.h"
#include "common/log.h"
#include "import/extraction_prompts.h"
#include "import/llm_json.h"
#include "import/reply_row_counter.h"

namespace kesto {
namespace {

// How much of the page before a group its message carries, so that a row broken by the page
// break can be read whole by the group that holds its amount.
constexpr std::size_t kContextCharacters = 300;

using Clock = std::chrono::steady_clock;

std::string pagesText(int first, int last) {
  return first == last ? "page " + std::to_string(first)
                       : "pages " + std::to_string(first) + "\u2013" + std::to_string(last);
}

std::string pagesText(const PageGroup& group) {
  return pagesText(group.firstPage(), group.lastPage());
}

// Errors are told apart by their exact message text. Neither a missing key nor a cancellation can
// be mended by another call, so runGroup stops all groups on these instead of trying again.
bool isFatal(const std::exception& e) {
  const std::string_view text = e.what();
  return text == "NO_API_KEY" || text == kRequestCancelled;
}

// The end of a page's text, from a word start, never cutting a UTF-8 character.
std::string pageEnd(const std::string& text) {
  if (text.size() <= kContextCharacters) return text;
  // The limit counts bytes. In a text of 1000 bytes the search starts at 700, and a space at 704
  // gives the 295 bytes from 705. If no space follows, or the first one is the very last byte, the
  // cut stays at 700 and the loop below steps over UTF-8 continuation bytes to the next character.
  std::size_t start = text.size() - kContextCharacters;
  const std::size_t space = text.find(' ', start);
  if (space != std::string::npos && space + 1 < text.size()) start = space + 1;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  return text.substr(start);
}

// Builds one half of a group that readGroup splits: the pages are copied and both sums worked out
// anew from them.
PageGroup groupOf(std::vector<StatementPage>::const_iterator from,
                  std::vector<StatementPage>::const_iterator to) {
  PageGroup group;
  group.pages.assign(from, to);
  for (const StatementPage& page : group.pages) {
    group.estimatedRows += estimateRowsOnPage(page.text);
    group.characters += page.text.size();
  }
  return group;
}

// The rows of one group or part, with the pages they came from.
struct Part {
  int firstPage = 0;
  int lastPage = 0;
  ParsedStatement statement;
};

// Takes the first non-empty text and logs a later one that says otherwise.
void mergeText(std::string& into, const std::string& value, const char* name,
               const std::string& where) {
  if (value.empty()) return;
  if (into.empty()) {
    into = value;
  } else if (into != value) {
    log::line(std::string("[Parser] ") + name + ": \"" + into + "\" kept; " + where + " read \"" +
              value + "\"");
  }
}

// The first part that read a total wins. Unlike in mergeText, a later value that differs is
// dropped without a log line.
void mergeTotal(std::optional<double>& into, const std::optional<double>& value) {
  if (!into) into = value;
}

// Header fields from the first part, checked against the others; the closing balance from
// the last part that printed one (a long statement prints it after its last row); rows in
// page order.
ParsedStatement mergeParts(std::vector<Part>& parts) {
  ParsedStatement merged;
  if (parts.empty()) return merged;
  // Taken from the first part alone; what later parts read as an opening balance is neither used
  // nor logged.
  merged.openingBalance = parts.front().statement.openingBalance;
  std::optional<std::size_t> closingFrom;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    ParsedStatement& s = parts[i].statement;
    const std::string where = pagesText(parts[i].firstPage, parts[i].lastPage);
    mergeText(merged.institution, s.institution, "Institution", where);
    mergeText(merged.accountLastFour, s.accountLastFour, "Account", where);
    mergeText(merged.periodStart, s.periodStart, "Period start", where);
    mergeText(merged.periodEnd, s.periodEnd, "Period end", where);
    mergeText(merged.currency, s.currency, "Currency", where);
    if (!merged.accountKind) {
      merged.accountKind = s.accountKind;
    } else if (s.accountKind && s.accountKind != merged.accountKind) {
      log::line("[Parser] Account type: " + std::string(accountKindText(*merged.accountKind)) +
                " kept; " + where + " read " + std::string(accountKindText(*s.accountKind)));
    }
    // Zero stands for no closing balance read. With 0, 500, 0 and 620 from four parts, closingFrom
    // ends at index 3 and 620 is kept.
    if (s.closingBalance != 0) closingFrom = i;
    PrintedTotals& t = merged.printedTotals;
    mergeTotal(t.totalDebits, s.printedTotals.totalDebits);
    mergeTotal(t.totalCredits, s.printedTotals.totalCredits);
    mergeTotal(t.payments, s.printedTotals.payments);
    mergeTotal(t.purchases, s.printedTotals.purchases);
    mergeTotal(t.fees, s.printedTotals.fees);
    mergeTotal(t.interest, s.printedTotals.interest);
    // Rows and notes are moved out of the parts, but the balances stay in place, since the check
    // after the loop still reads them.
    for (auto& row : s.transactions) merged.transactions.push_back(std::move(row));
    for (int page : s.unreadPages) merged.unreadPages.push_back(page);
    for (auto& note : s.readingNotes) merged.readingNotes.push_back(std::move(note));
  }
  if (closingFrom) {
    const Part& last = parts[*closingFrom];
    merged.closingBalance = last.statement.closingBalance;
    const ParsedStatement& first = parts.front().statement;
    // Only the first part and the chosen one are compared. A gap under half a cent counts as
    // equal, so 500.00 against 500.004 adds no note.
    if (*closingFrom != 0 && first.closingBalance != 0 &&
        std::abs(first.closingBalance - merged.closingBalance) >= 0.005) {
      log::line("[Parser] Closing balance: " + pagesText(last.firstPage, last.lastPage) + " read " +
                std::to_string(merged.closingBalance) + ", " +
                pagesText(parts.front().firstPage, parts.front().lastPage) + " read " +
                std::to_string(first.closingBalance));
      merged.readingNotes.push_back("The closing balance differs between " +
                                    pagesText(parts.front().firstPage, parts.front().lastPage) +
                                    " and " + pagesText(last.firstPage, last.lastPage) +
                                    "; the later one is used.");
    }
  }
  return merged;
}

// What the calls of one statement report, gathered for the progress.
class ProgressBoard {
 public:
  // Keeps references to the groups and the control, so both have to outlive the board. The figures
  // set here stay fixed; reportLocked copies them and adds what the slots say.
  ProgressBoard(const std::vector<PageGroup>& groups, const ExtractionControl& control,
                std::size_t tokens)
      : groups_(groups), control_(control), slots_(groups.size()) {
    progress_.groups = static_cast<int>(groups.size());
    progress_.estimatedInputTokens = tokens;
    for (const PageGroup& g : groups) progress_.keptPages += static_cast<int>(g.pages.size());
    progress_.totalPages = control.totalPages > 0 ? control.totalPages
                                                  : (groups.empty() ? 0 : groups.back().lastPage());
  }

  void announce() { report(true); }
  void started(std::size_t group) {
    std::lock_guard lock(mutex_);
    slots_[group].inFlight = true;
    reportLocked(true);
  }
  // Replaces the old count, so the number may also fall, as when a group is tried again. It is
  // stored even if the interval holds the report back, and the next report carries it.
  void rows(std::size_t group, int count) {
    std::lock_guard lock(mutex_);
    slots_[group].rows = count;
    reportLocked(false);
  }
  void finished(std::size_t group, int count) {
    std::lock_guard lock(mutex_);
    slots_[group].inFlight = false;
    slots_[group].done = true;
    slots_[group].rows = count;
    reportLocked(true);
  }

 private:
  struct Slot {
    bool inFlight = false;
    bool done = false;
    int rows = 0;
  };

  void report(bool force) {
    std::lock_guard lock(mutex_);
    reportLocked(force);
  }

  // The caller must hold mutex_. The callback runs under that lock, which keeps two reports from
  // overlapping but makes other threads wait for it when they report.
  void reportLocked(bool force) {
    if (!control_.onProgress) return;
    const auto now = Clock::now();
    if (!force && now - lastReport_ < control_.progressInterval) return;
    // Forced reports restart the interval too: with 250 ms, one sent at 1000 ms holds back a row
    // update at 1100 ms and lets one at 1260 ms through.
    lastReport_ = now;
    ExtractionProgress p = progress_;
    p.rows = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      p.rows += slots_[i].rows;
      if (slots_[i].done) p.pagesDone += static_cast<int>(groups_[i].pages.size());
      if (!slots_[i].inFlight) continue;
      // The first group in flight gives the start and each later one overwrites the end. With
      // pages 1–3 and 7–9 in flight, the range is 1 to 9 even if 4–6 are done.
      if (p.firstPage == 0) p.firstPage = groups_[i].firstPage();
      p.lastPage = groups_[i].lastPage();
    }
    control_.onProgress(p);
  }

  const std::vector<PageGroup>& groups_;
  const ExtractionControl& control_;
  std::mutex mutex_;
  std::vector<Slot> slots_;
  ExtractionProgress progress_;
  Clock::time_point lastReport_{};
};

// The result of one group: its rows, or the error that left its pages unread.
struct GroupResult {
  std::optional<ParsedStatement> statement;
  std::exception_ptr error;
};

// One run over one statement. It holds references to its arguments, so they have to live until
// run() returns.
class GroupExtraction {
 public:
  GroupExtraction(const std::string& text, const std::vector<PageGroup>& groups,
                  const LlmConfig& config, const std::vector<std::string>& categoryNames,
                  const StreamingSender& send, const ExtractionControl& control)
      : groups_(groups),
        config_(config),
        categoryNames_(categoryNames),
        send_(send),
        control_(control),
        mainPrompt_(mainExtractionPrompt(categoryNames)) {
    // Must be filled before the messages are built, because previousPageEnd looks pages up here.
    // The entries point into the groups' own pages, and the map's order by page number makes the
    // entry before a page its nearest kept predecessor, even across dropped pages.
    for (const PageGroup& g : groups) {
      for (const StatementPage& page : g.pages) pageTexts_[page.number] = &page.text;
    }
    totalPages_ = control.totalPages > 0 ? control.totalPages
                                         : (groups.empty() ? 0 : groups.back().lastPage());
    std::size_t characters = 0;
    // Building the messages ahead of the calls lets the first report carry the estimate: 40,000
    // characters give 10,000 tokens. The system prompt is added once per group because each call
    // sends it; retries and halves are not in the sum.
    for (const PageGroup& g : groups) {
      messages_.push_back(single() ? statementUserMessage(text)
                                   : groupUserMessage(g, totalPages_, previousPageEnd(g)));
      characters += mainPrompt_.size() + messages_.back().size();
    }
    board_.emplace(groups, control, characters / 4);
  }

  ParsedStatement run() {
    board_->announce();
    std::vector<GroupResult> results(groups_.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      // next++ hands each index to one thread only, so no two threads write the same element of
      // results and no lock is needed.
      for (std::size_t i = next++; i < groups_.size(); i = next++) results[i] = runGroup(i);
    };
    // The calling thread works too: a limit of 4 with 3 groups gives 3 threads, of which 2 are
    // started. A limit of zero or less counts as 1.
    const std::size_t threads =
        std::clamp<std::size_t>(static_cast<std::size_t>(std::max(1, control_.maxParallelCalls)), 1,
                                std::max<std::size_t>(1, groups_.size()));
    {
      // The threads join when pool leaves this scope. Only after that can results and fatal_ be
      // read without a lock.
      std::vector<std::jthread> pool;
      for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
      work();
    }
    // Checked first, so a cancellation wins over a fatal error and over rows already read.
    if (userCancelled()) throw Error(std::string(kRequestCancelled));
    if (fatal_) std::rethrow_exception(fatal_);

    std::vector<Part> parts;
    std::vector<int> unread;
    std::exception_ptr firstError;
    // Going by index rather than by order of arrival keeps the parts in group order, which
    // mergeParts needs for its first and last part.
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (results[i].statement) {
        parts.push_back(
            {groups_[i].firstPage(), groups_[i].lastPage(), std::move(*results[i].statement)});
        continue;
      }
      if (!firstError) firstError = results[i].error;
      for (const StatementPage& page : groups_[i].pages) unread.push_back(page.number);
    }
    if (parts.empty()) {
      if (firstError) std::rethrow_exception(firstError);
      throw Error(kExtractionRetryFailed);
    }
    ParsedStatement merged = mergeParts(parts);
    if (!unread.empty()) {
      std::string ranges = pageRangesText(unread);
      log::line("[Parser] No rows from " + ranges + " after a second try");
      // Parts can bring unread pages of their own, so the joined list is sorted again.
      merged.unreadPages.insert(merged.unreadPages.end(), unread.begin(), unread.end());
      std::sort(merged.unreadPages.begin(), merged.unreadPages.end());
      merged.readingNotes.insert(merged.readingNotes.begin(),
                                 ranges + " gave no rows: the model could not read them.");
    }
    return merged;
  }

 private:
  bool single() const { return groups_.size() == 1; }
  // Asked from several threads with no lock held, so the callback has to bear calls at the same
  // time.
  bool userCancelled() const { return control_.cancelled && control_.cancelled(); }
  bool stopped() const { return stop_ || userCancelled(); }

  // Looks the page up by number, so it also works for the second half of a split group, whose
  // context is the last page of the first half. The first kept page gets an empty text.
  std::string previousPageEnd(const PageGroup& group) const {
    const auto it = pageTexts_.find(group.firstPage());
    if (it == pageTexts_.end() || it == pageTexts_.begin()) return {};
    return pageEnd(*std::prev(it)->second);
  }

  GroupResult runGroup(std::size_t index) {
    GroupResult result;
    const PageGroup& group = groups_[index];
    board_->started(index);
    // One group is the whole statement: its failures are the extraction's, as always.
    const int attempts = single() ? 1 : 2;
    // A group taken after a stop makes no call: the loop is skipped and the cancellation error
    // below is filled in.
    for (int attempt = 1; attempt <= attempts && !stopped(); ++attempt) {
      try {
        // Starts from zero on each attempt, so rows of a failed attempt do not count in the next
        // one.
        int partsRows = 0;
        ParsedStatement s = readGroup(index, group, messages_[index], partsRows);
        board_->finished(index, static_cast<int>(s.transactions.size()));
        result.statement = std::move(s);
        return result;
      } catch (const std::exception& e) {
        result.error = std::current_exception();
        if (isFatal(e) || single()) {
          std::lock_guard lock(mutex_);
          // fatal_ is set before stop_. A group that ends because of stop_ also throws a
          // cancellation, but finds fatal_ taken, so the real cause survives. A cancellation by
          // the user is not stored, as run() asks for it itself.
          if (!fatal_ && !userCancelled()) fatal_ = result.error;
          stop_ = true;
          break;
        }
        log::line("[Parser] Reading " + pagesText(group) + " failed (" + e.what() + ")" +
                  (attempt < attempts ? "; trying once more" : ""));
      }
    }
    if (!result.error)
      result.error = std::make_exception_ptr(Error(std::string(kRequestCancelled)));
    // A group without rows is also marked done, with a count of zero, so its pages enter
    // pagesDone.
    board_->finished(index, 0);
    return result;
  }

  // One call for the pages, and what a reply that cannot be read calls for: a reply cut at
  // the output limit is read again in two halves (split at a page break), any other the way
  // one statement always was (a second call, then what can be saved).
  ParsedStatement readGroup(std::size_t slot, const PageGroup& group, const std::string& message,
                            int& partsRows) {
    ReplyRowCounter counter;
    StreamProgress progress;
    progress.onText = [&](const std::string& textSoFar) {
      counter.update(textSoFar);
      board_->rows(slot, partsRows + counter.rows());
    };
    progress.cancelled = [this] { return stopped(); };
    const MessageSender viaStream = [&](const LlmConfig& config, const std::string& systemText,
                                        const std::string& userText) {
      if (stopped()) throw Error(std::string(kRequestCancelled));
      // readAfterUnreadableReply gets this sender too, so each further reply has to count its rows
      // from zero.
      counter = ReplyRowCounter{};
      return send_(config, systemText, userText, progress);
    };

    const LlmResult first = viaStream(config_, mainPrompt_, message);
    if (auto statement = parseLlmJson(first.text)) return std::move(*statement);

    if (first.stopReason == StopReason::MaxTokens && group.pages.size() > 1) {
      // Five pages split into two and three. Both halves are smaller than the group and never
      // empty, so the recursion ends at single pages at the latest.
      const auto middle = group.pages.begin() + static_cast<std::ptrdiff_t>(group.pages.size() / 2);
      std::vector<PageGroup> halves{groupOf(group.pages.begin(), middle),
                                    groupOf(middle, group.pages.end())};
      log::line("[Parser] The reply for " + pagesText(group) +
                " was cut at the output limit; reading " + pagesText(halves[0]) + " and " +
                pagesText(halves[1]) + " apart");
      std::vector<Part> parts;
      // The halves are read one after the other on this thread and report into the same slot. An
      // error in either leaves this method, and runGroup decides about the whole group.
      for (const PageGroup& half : halves) {
        ParsedStatement s = readGroup(
            slot, half, groupUserMessage(half, totalPages_, previousPageEnd(half)), partsRows);
        partsRows += static_cast<int>(s.transactions.size());
        parts.push_back({half.firstPage(), half.lastPage(), std::move(s)});
      }
      // Takes back what this level added, because a caller that split the pages adds the merged
      // rows itself. If the first half is split again into parts of 30 and 20 rows, partsRows goes
      // 0, 30, 50 and back to 0 in there, and the outer loop then adds 50.
      partsRows -= static_cast<int>(parts[0].statement.transactions.size() +
                                    parts[1].statement.transactions.size());
      return mergeParts(parts);
    }

    bool salvaged = false;
    ParsedStatement statement =
        readAfterUnreadableReply(first, message, config_, categoryNames_, viaStream, &salvaged);
    // The group here may be a half, so the note names only the pages of the reply that was saved
    // in part.
    if (salvaged) {
      std::vector<int> pages;
      for (const StatementPage& page : group.pages) pages.push_back(page.number);
      statement.readingNotes.push_back(pageRangesText(pages) +
                                       " may be missing rows: the reply was too long.");
    }
    return statement;
  }

  const std::vector<PageGroup>& groups_;
  const LlmConfig& config_;
  const std::vector<std::string>& categoryNames_;
  // Called from several threads at once when groups are read in parallel.
  const StreamingSender& send_;
  const ExtractionControl& control_;
  const std::string mainPrompt_;
  std::map<int, const std::string*> pageTexts_;
  int totalPages_ = 0;
  std::vector<std::string> messages_;
  std::optional<ProgressBoard> board_;
  // Tells the other threads to make no further calls, and is polled by calls in flight through
  // progress.cancelled.
  std::atomic<bool> stop_ = false;
  // Guards fatal_ while the threads run; the board has a lock of its own.
  std::mutex mutex_;
  std::exception_ptr fatal_;
};

}  // namespace

std::string pageRangesText(const std::vector<int>& pagesIn) {
  // Works on a sorted copy without duplicates: 6, 2, 5, 5 becomes 2, 5, 6 and then "Pages 2, 5–6".
  // An empty list would give "Page " with no number.
  std::vector<int> pages = pagesIn;
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  std::string ranges;
  for (std::size_t i = 0; i < pages.size();) {
    std::size_t j = i;
    while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
    if (!ranges.empty()) ranges += ", ";
    ranges += std::to_string(pages[i]);
    if (j > i) ranges += "\u2013" + std::to_string(pages[j]);
    i = j + 1;
  }
  const bool several = pages.size() > 1;
  return (several ? "Pages " : "Page ") + ranges;
}

std::string groupUserMessage(const PageGroup& group, int totalPages,
                             const std::string& previousPageEnd) {
  // The amount decides which part owns a row. A row broken by a page break is left out by the part
  // that sees only its beginning and read by the next one, which gets that beginning as context,
  // so it is neither lost nor doubled.
  std::string message = "<part>\nThis is part of a longer statement: " + pagesText(group) + " of " +
                        std::to_string(totalPages) +
                        ", one page a line. The other pages are read separately. Extract every "
                        "transaction row of these pages. A row belongs to the part on whose pages "
                        "its amount is printed: leave out a row cut off at the end of the last "
                        "page before its amount.";
  if (!previousPageEnd.empty()) {
    message +=
        " The end of the page before these pages follows for context only: extract no row "
        "from it, except a row that begins there and whose amount is printed on these pages.";
  }
  message += "\n</part>\n";
  if (!previousPageEnd.empty()) {
    message += "<previous_page_end>\n" + previousPageEnd + "\n</previous_page_end>\n";
  }
  // Joined by line breaks to keep the form of one page a line that the message announces.
  std::string pages;
  for (const StatementPage& page : group.pages) {
    if (!pages.empty()) pages += '\n';
    pages += page.text;
  }
  return message + statementUserMessage(pages);
}

ParsedStatement extractPageGroups(const std::string& text, const std::vector<PageGroup>& groups,
                                  const LlmConfig& config,
                                  const std::vector<std::string>& categoryNames,
                                  const StreamingSender& send, const ExtractionControl& control) {
  // Checked before any message is built or sent, so no progress is reported either.
  if (config.apiKey.empty()) throw Error("NO_API_KEY");
  if (groups.size() > 1) {
    log::line("[Parser] Reading " + std::to_string(groups.size()) + " page groups, at most " +
              std::to_string(std::max(1, control.maxParallelCalls)) + " at once");
  }
  if (groups.empty()) {
    // No page text at all: sent as one statement, as always.
    const std::vector<PageGroup> whole{PageGroup{{StatementPage{1, text}}, 0, text.size()}};
    // whole outlives this temporary, which refers to it until run() returns. As it holds a single
    // page, a cut reply is not split but goes to readAfterUnreadableReply.
    return GroupExtraction(text, whole, config, categoryNames, send, control).run();
  }
  return GroupExtraction(text, groups, config, categoryNames, send, control).run();
}

}  // namespace kesto
