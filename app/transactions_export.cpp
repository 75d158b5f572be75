/*
 * Turns chosen rows of the transaction table into CSV text. Category names and account labels are
 * looked up once before the loop; each row then sends its texts through the formula guard and the
 * CSV quoting, and its amount through the number formatter. Nothing is kept between calls, and
 * lines follow the order of the positions given.
 */
#include "app/transactions_export.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

#include "insights/transaction_query.h"

namespace kesto {

std::string csvField(std::string_view value) {
  if (value.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string spreadsheetSafeText(std::string_view value) {
  if (value.empty() || std::string_view("=+-@\t\r").find(value.front()) == std::string_view::npos) {
    return std::string(value);
  }
  return "'" + std::string(value);
}

std::string shortestDecimal(double value) {
  if (value == 0) return "0";  // also for -0
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Fixed notation writes out all the places: the largest double has 309 digits, and the smallest
  // need more than 320 places after the point.
  char buffer[400];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(value);
  return std::string(buffer, end);
}

std::string transactionsCsv(const TransactionTable& table, const std::vector<uint32_t>& positions,
                            const std::vector<Category>& categories,
                            const std::vector<Statement>& statements,
                            const std::map<std::string, std::string>& accountNames) {
  // Both maps hold views into the caller's lists. For a repeated id the first entry wins, as
  // emplace does not overwrite.
  std::unordered_map<std::string_view, std::string_view> categoryNames;
  for (const Category& c : categories) categoryNames.emplace(c.id, c.name);
  std::unordered_map<std::string_view, std::string> labels;
  for (const Statement& s : statements) labels.emplace(s.id, accountLabel(s, accountNames));

  std::string out(transactionsCsvHeader);
  for (uint32_t position : positions) {
    const Transaction t = table.at(position);
    auto category = categoryNames.find(t.category);
    std::string account;
    if (t.statementId) {
      if (auto it = labels.find(*t.statementId); it != labels.end()) account = it->second;
    }
    std::string tags;
    for (std::size_t i = 0; i < t.tags.size(); ++i) tags += (i ? "; " : "") + t.tags[i];
    out += "\r\n";
    // The apostrophe goes in before the quoting: =A,B becomes '=A,B and then "'=A,B". Quoted
    // first, the field would start with a quote and the formula check would miss it.
    const auto text = [](std::string_view value) { return csvField(spreadsheetSafeText(value)); };
    out += text(t.date) + ',' + text(t.merchant) + ',' + text(t.description) + ',' +
           text(category != categoryNames.end() ? category->second : t.category) + ',' +
           csvField(shortestDecimal(t.amount)) + ',' + text(account) + ',' + text(tags) + ',' +
           text(t.notes);
  }
  return out;
}

}  // namespace kesto
