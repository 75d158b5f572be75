#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// Statement text with its boilerplate pages dropped. Page numbers count from 1.
struct PageSelection {
  std::string text;
  std::vector<int> keptPageNumbers;
  std::vector<int> droppedPageNumbers;
};

// Pages are the lines of the statement text. When some page mentions transactions, pages
// after the first that carry a boilerplate marker and no transaction marker are dropped;
// otherwise every page is kept and the text comes back unchanged.
PageSelection selectStatementPages(std::string_view text);

// Where the first transaction marker ("transaction date", "your transactions", …) starts in
// the text, in any ASCII case; npos when there is none.
std::size_t firstTransactionMarker(std::string_view text);

// Length of the text in UTF-16 code units, the measure the log lines and the minimum text
// length use.
std::size_t utf16Length(std::string_view utf8);

}  // namespace kesto
