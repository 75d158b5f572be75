#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ai/llm_types.h"
#include "import/page_groups.h"
#include "import/parsed_statement.h"
#include "import/statement_extraction.h"

namespace kesto {

// The most calls one statement has in flight unless the settings say otherwise.
inline constexpr int kDefaultParallelExtractionCalls = 4;

// Where the reading of one statement stands.
struct ExtractionProgress {
  int totalPages = 0;  // of the statement, dropped pages included
  int firstPage = 0;   // the pages of the calls in flight; 0 when none is
  int lastPage = 0;
  int pagesDone = 0;                     // kept pages whose rows are in
  int keptPages = 0;                     // pages sent to the model
  int64_t rows = 0;                      // rows found so far, the replies still arriving included
  int groups = 0;                        // calls the statement is split into (at the start)
  std::size_t estimatedInputTokens = 0;  // what all calls send, at four characters a token
};

// How one statement's extraction is run and watched.
struct ExtractionControl {
  int maxParallelCalls = kDefaultParallelExtractionCalls;
  PageGroupLimits limits;
  // The statement's page count, for the progress ("of 200"); 0: the kept pages' last number.
  int totalPages = 0;
  // Called from the calling thread and the call threads (never two at once): once before the
  // first call, as each call starts and ends, and at most every `progressInterval` while
  // rows arrive.
  std::function<void(const ExtractionProgress&)> onProgress;
  std::chrono::milliseconds progressInterval{250};
  // Asked while calls run; true stops them all and ends the extraction with
  // kesto::Error(kRequestCancelled).
  std::function<bool()> cancelled;
};

// "Pages 7–9" / "Page 7" / "Pages 2, 5–6": consecutive numbers joined.
std::string pageRangesText(const std::vector<int>& pages);

// The user message of one group of a statement read in several: the pages, with the end of
// the page before them as context the model reads no row from.
std::string groupUserMessage(const PageGroup& group, int totalPages,
                             const std::string& previousPageEnd);

// Has the model extract a statement whose prepared text (`text`, one page a line) was split
// into `groups`. One group is sent exactly as one statement always was (its whole text in one
// message with the main prompt). Several are read in parallel, at most `maxParallelCalls` at
// once, their rows merged in page order and their header fields taken from the first group
// that gave rows (the closing balance from the last that printed one), disagreements logged.
//
// A reply cut at the output limit is split at a page break and each part read again; a
// single page still cut after the larger limit keeps what could be saved, noted. A group that
// fails (an error, or a reply that cannot be read after the second try) is tried once more;
// then its pages are named in `unreadPages` and `readingNotes` and the others' rows are kept.
// Throws the error of the first group when none gave rows, kesto::Error(kRequestCancelled)
// when cancelled, and "NO_API_KEY" at once. With one group, failures end it as
// `extractStatementWithLlm` does.
ParsedStatement extractPageGroups(const std::string& text, const std::vector<PageGroup>& groups,
                                  const LlmConfig& config,
                                  const std::vector<std::string>& categoryNames,
                                  const StreamingSender& send, const ExtractionControl& control);

}  // namespace kesto
