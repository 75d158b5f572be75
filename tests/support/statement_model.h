#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_anthropic.h"

namespace kesto::fixtures {

// One row a generated statement prints.
struct PrintedRow {
  std::string date;  // "2024-03-05"
  std::string merchant;
  double amount = 0;
};

// A statement made for the tests: its text (one page a line, "Page 3 of 30" at each top,
// the opening balance on the first page, the closing balance after the last row) and its
// rows in page order.
struct GeneratedStatement {
  std::string text;
  std::vector<PrintedRow> rows;
  double openingBalance = 1000;
  double closingBalance = 0;
};
GeneratedStatement generateStatement(int pages, int rowsPerPage);

// The rows a reader of `userText` finds: those whose amount is printed inside <statement>,
// also one that begins in <previous_page_end> (a page's heading between its words is read
// past); and the balances and page numbers those pages print.
struct ReadStatement {
  std::vector<PrintedRow> rows;
  std::optional<double> opening;
  std::optional<double> closing;
  std::vector<int> pages;  // the "Page N of" numbers inside <statement>
};
ReadStatement readStatementMessage(const std::string& userText);

// The JSON reply of a model that read `read` well.
std::string statementReply(const ReadStatement& read);

// A responder for FakeAnthropic that answers each statement request with the rows of the
// pages in it, and honours the request's max_tokens (about four characters a token): a
// longer reply is cut there, stopped at "max_tokens". `adjust` may change the answer per
// request (fail it, slow it down).
std::function<FakeAnthropic::Scripted(const FakeAnthropic::Request&)> statementResponder(
    std::function<void(const ReadStatement&, FakeAnthropic::Scripted&)> adjust = {});

}  // namespace kesto::fixtures
