#include "tests/support/statement_model.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "common/json.h"

namespace kesto::fixtures {
namespace {

std::string lettersOf(int n) {
  std::string text;
  do {
    text.insert(text.begin(), static_cast<char>('A' + n % 26));
    n /= 26;
  } while (n > 0);
  return text;
}

std::string amountText(double amount) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", amount);
  return buf;
}

// Between `open` and `close` tags; empty when absent.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
  const auto start = text.find(open);
  if (start == std::string::npos) return {};
  const auto from = start + open.size();
  const auto end = text.find(close, from);
  return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool isDate(const std::string& w) {
  return w.size() == 10 && w[2] == '/' && w[5] == '/';
}

bool isAmount(const std::string& w) {
  const auto dot = w.find('.');
  return dot != std::string::npos && dot + 3 == w.size() &&
         w.find_first_not_of("-0123456789.") == std::string::npos;
}

}  // namespace

GeneratedStatement generateStatement(int pages, int rowsPerPage) {
  GeneratedStatement s;
  double balance = s.openingBalance;
  int n = 0;
  for (int page = 1; page <= pages; ++page) {
    std::string line =
        "Page " + std::to_string(page) + " of " + std::to_string(pages) + " Card transactions";
    if (page == 1) line += " Opening balance " + amountText(s.openingBalance);
    for (int r = 0; r < rowsPerPage; ++r, ++n) {
      PrintedRow row;
      const int day = 1 + n % 28;
      char date[16];
      std::snprintf(date, sizeof date, "2024-03-%02d", day);
      row.date = date;
      row.merchant = "SHOP " + lettersOf(n);
      row.amount = -(1 + n % 97) - (n % 100) / 100.0;
      balance += row.amount;
      char printed[16];
      std::snprintf(printed, sizeof printed, "%02d/03/2024", day);
      line += std::string(" ") + printed + " " + row.merchant + " " + amountText(row.amount);
      s.rows.push_back(row);
    }
    if (page == pages) line += " Closing balance " + amountText(balance);
    if (!s.text.empty()) s.text += '\n';
    s.text += line;
  }
  s.closingBalance = std::round(balance * 100) / 100;
  return s;
}

ReadStatement readStatementMessage(const std::string& userText) {
  const std::vector<std::string> context =
      words(between(userText, "<previous_page_end>\n", "\n</previous_page_end>"));
  const std::vector<std::string> own = words(between(userText, "<statement>\n", "\n</statement>"));
  std::vector<std::string> all = context;
  all.insert(all.end(), own.begin(), own.end());
  const std::size_t ownFrom = context.size();

  ReadStatement read;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const bool mine = i >= ownFrom;
    if (mine && all[i] == "Page" && i + 1 < all.size()) {
      read.pages.push_back(std::atoi(all[i + 1].c_str()));
    }
    if (mine && i + 2 < all.size() && all[i + 1] == "balance" && isAmount(all[i + 2])) {
      if (all[i] == "Opening") read.opening = std::stod(all[i + 2]);
      if (all[i] == "Closing") read.closing = std::stod(all[i + 2]);
    }
    if (!isDate(all[i])) continue;
    std::size_t j = i + 1;
    std::string merchant;
    // The merchant's words are capitals; a page's heading between them is read past.
    while (j < all.size() && !isAmount(all[j]) && !isDate(all[j])) {
      if (all[j].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos) {
        merchant += (merchant.empty() ? "" : " ") + all[j];
      }
      ++j;
    }
    // The row is this part's when its amount is printed on its own pages.
    if (j >= all.size() || !isAmount(all[j]) || j < ownFrom) continue;
    const std::string& d = all[i];
    read.rows.push_back({d.substr(6, 4) + "-" + d.substr(3, 2) + "-" + d.substr(0, 2), merchant,
                         std::stod(all[j])});
    i = j;
  }
  return read;
}

std::string statementReply(const ReadStatement& read) {
  OrderedJson reply;
  reply["institution"] = "Test Bank";
  reply["accountLastFour"] = "4321";
  reply["periodStart"] = "2024-03-01";
  reply["periodEnd"] = "2024-03-31";
  reply["openingBalance"] = read.opening.value_or(0);
  reply["closingBalance"] = read.closing.value_or(0);
  reply["currency"] = "USD";
  reply["accountType"] = "card";
  reply["transactions"] = OrderedJson::array();
  for (const PrintedRow& row : read.rows) {
    OrderedJson t;
    t["date"] = row.date;
    t["merchant"] = row.merchant;
    t["description"] = "";
    t["amount"] = row.amount;
    t["category"] = "Shopping";
    t["confidence"] = 0.9;
    reply["transactions"].push_back(std::move(t));
  }
  return reply.dump();
}

std::function<FakeAnthropic::Scripted(const FakeAnthropic::Request&)> statementResponder(
    std::function<void(const ReadStatement&, FakeAnthropic::Scripted&)> adjust) {
  return [adjust](const FakeAnthropic::Request& request) {
    const Json body = Json::parse(request.body, nullptr, false);
    std::string user;
    if (body.is_object() && body.contains("messages")) {
      user = body["messages"][0].value("content", "");
    }
    const ReadStatement read = readStatementMessage(user);
    std::string text = statementReply(read);
    std::string stop = "end_turn";
    const std::size_t limit =
        static_cast<std::size_t>(body.is_object() ? body.value("max_tokens", 16000) : 16000) * 4;
    if (text.size() > limit) {
      text.resize(limit);
      stop = "max_tokens";
    }
    FakeAnthropic::Scripted scripted{FakeAnthropic::text(text, stop), std::nullopt};
    if (adjust) adjust(read, scripted);
    return scripted;
  };
}

}  // namespace kesto::fixtures
