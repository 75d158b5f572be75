// Long statements read in page groups against a scripted model server on 127.0.0.1 that
// streams each reply at a fixed rate (60 output tokens a second unless told, a token taken as
// four characters) with the true rows of the pages it is sent. Prints the time until every
// row is in beside the time one call would take for the same rows at that rate, and the most
// calls the server saw at once. Fails on nothing.
// Run: ./build/bench/extraction_bench [tokens per second]

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "common/log.h"
#include "import/group_extraction.h"
#include "import/parse_statement.h"

namespace kesto {
namespace {

using Clock = std::chrono::steady_clock;

struct Row {
  std::string date;
  std::string merchant;
  double amount = 0;
};

std::string lettersOf(int n) {
  std::string text;
  do {
    text.insert(text.begin(), static_cast<char>('A' + n % 26));
    n /= 26;
  } while (n > 0);
  return text;
}

// One page a line: a heading, then rows "05/03/2024 SHOP ABC -12.34".
std::string statementText(int pages, int rowsPerPage, std::vector<Row>& rows) {
  std::string text;
  int n = 0;
  for (int page = 1; page <= pages; ++page) {
    if (page > 1) text += '\n';
    text += "Page " + std::to_string(page) + " of " + std::to_string(pages) + " Card transactions";
    for (int r = 0; r < rowsPerPage; ++r, ++n) {
      const int day = 1 + n % 28;
      const double amount = -(1 + n % 97) - (n % 100) / 100.0;
      char printed[64];
      std::snprintf(printed, sizeof printed, " %02d/03/2024 SHOP %s %.2f", day,
                    lettersOf(n).c_str(), amount);
      text += printed;
      char date[16];
      std::snprintf(date, sizeof date, "2024-03-%02d", day);
      rows.push_back({date, "SHOP " + lettersOf(n), amount});
    }
  }
  return text;
}

std::string between(const std::string& text, const std::string& open, const std::string& close) {
  const auto start = text.find(open);
  if (start == std::string::npos) return {};
  const auto from = start + open.size();
  const auto end = text.find(close, from);
  return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

bool isDate(const std::string& w) {
  return w.size() == 10 && w[2] == '/' && w[5] == '/';
}
bool isAmount(const std::string& w) {
  const auto dot = w.find('.');
  return dot != std::string::npos && dot + 3 == w.size() &&
         w.find_first_not_of("-0123456789.") == std::string::npos;
}

// What a model that reads the pages well answers: the rows whose amount is on them.
OrderedJson replyFor(const std::string& userText) {
  std::vector<std::string> words;
  const std::string context = between(userText, "<previous_page_end>\n", "\n</previous_page_end>");
  std::istringstream contextWords(context);
  for (std::string w; contextWords >> w;) words.push_back(w);
  const std::size_t ownFrom = words.size();
  std::istringstream own(between(userText, "<statement>\n", "\n</statement>"));
  for (std::string w; own >> w;) words.push_back(w);

  OrderedJson reply;
  reply["institution"] = "Bench Bank";
  reply["accountLastFour"] = "4321";
  reply["periodStart"] = "2024-03-01";
  reply["periodEnd"] = "2024-03-31";
  reply["openingBalance"] = 0;
  reply["closingBalance"] = 0;
  reply["currency"] = "USD";
  reply["accountType"] = "card";
  reply["transactions"] = OrderedJson::array();
  for (std::size_t i = 0; i + 2 < words.size(); ++i) {
    if (!isDate(words[i])) continue;
    std::size_t j = i + 1;
    std::string merchant;
    while (j < words.size() && !isAmount(words[j]) && !isDate(words[j])) {
      if (words[j].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos) {
        merchant += (merchant.empty() ? "" : " ") + words[j];
      }
      ++j;
    }
    if (j >= words.size() || !isAmount(words[j]) || j < ownFrom) continue;
    const std::string& d = words[i];
    OrderedJson t;
    t["date"] = d.substr(6, 4) + "-" + d.substr(3, 2) + "-" + d.substr(0, 2);
    t["merchant"] = merchant;
    t["description"] = "";
    t["amount"] = std::stod(words[j]);
    t["category"] = "Shopping";
    t["confidence"] = 0.9;
    reply["transactions"].push_back(std::move(t));
    i = j;
  }
  return reply;
}

std::string event(const Json& data) {
  return "event: " + data["type"].get<std::string>() + "\ndata: " + data.dump() + "\n\n";
}

// One call as the server counts it: open from its creation until `close` or its end.
class Exchange {
 public:
  Exchange(std::atomic<int>& inFlight, std::atomic<int>& peak) : inFlight_(inFlight) {
    const int open = ++inFlight_;
    for (int most = peak; open > most && !peak.compare_exchange_weak(most, open);) {
    }
  }
  ~Exchange() { close(); }
  void close() {
    if (open_.exchange(false)) --inFlight_;
  }

 private:
  std::atomic<int>& inFlight_;
  std::atomic<bool> open_ = true;
};

// The Messages API streaming each reply at `charactersPerSecond`.
class PacedModel {
 public:
  explicit PacedModel(double charactersPerSecond) : rate_(charactersPerSecond) {
    server_.Post("/v1/messages", [this](const httplib::Request& req, httplib::Response& res) {
      const Json body = Json::parse(req.body, nullptr, false);
      const std::string user = body["messages"][0].value("content", "");
      auto text = std::make_shared<std::string>(replyFor(user).dump());
      // A call counts from its request until its last event is written: the client starts
      // its next call only after reading that, whatever the server still does afterwards.
      auto exchange = std::make_shared<Exchange>(inFlight_, peak_);
      res.set_chunked_content_provider(
          "text/event-stream", [this, text, exchange](std::size_t, httplib::DataSink& sink) {
            const auto write = [&](const Json& data) {
              const std::string e = event(data);
              return sink.write(e.data(), e.size());
            };
            write({{"type", "message_start"},
                   {"message", {{"id", "msg"}, {"content", Json::array()}}}});
            write({{"type", "content_block_start"},
                   {"index", 0},
                   {"content_block", {{"type", "text"}, {"text", ""}}}});
            const auto start = Clock::now();
            std::size_t sent = 0;
            while (sent < text->size()) {
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
              const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
              const std::size_t due =
                  std::min(text->size(), static_cast<std::size_t>(seconds * rate_));
              if (due <= sent) continue;
              if (!write({{"type", "content_block_delta"},
                          {"index", 0},
                          {"delta",
                           {{"type", "text_delta"}, {"text", text->substr(sent, due - sent)}}}})) {
                return false;
              }
              sent = due;
            }
            write({{"type", "content_block_stop"}, {"index", 0}});
            write({{"type", "message_delta"}, {"delta", {{"stop_reason", "end_turn"}}}});
            exchange->close();
            write({{"type", "message_stop"}});
            sink.done();
            return true;
          });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PacedModel() {
    server_.stop();
    thread_.join();
  }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int takePeak() { return peak_.exchange(0); }

 private:
  double rate_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<int> inFlight_ = 0;
  std::atomic<int> peak_ = 0;
};

std::string groupedCount(std::size_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

void runStatement(PacedModel& model, double charactersPerSecond, int tokensPerSecond, int pages,
                  int rowsPerPage, bool compareWithOneCall) {
  std::vector<Row> rows;
  const std::string text = statementText(pages, rowsPerPage, rows);
  ExtractionRequest request;
  request.config = extractionConfig("bench-key", std::nullopt);
  request.categoryNames = {"Shopping"};
  ExtractionControl control;
  int groups = 0;
  control.onProgress = [&](const ExtractionProgress& p) { groups = p.groups; };

  model.takePeak();
  const auto start = Clock::now();
  const ParsedStatement statement =
      extractFromStatementText(text, request, streamingApiSender(model.baseUrl()), control);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  bool inOrder = statement.transactions.size() == rows.size();
  for (std::size_t i = 0; inOrder && i < rows.size(); ++i) {
    inOrder = statement.transactions[i].merchant == rows[i].merchant &&
              statement.transactions[i].date == rows[i].date;
  }
  // One call for the same rows: the whole statement's reply at the same rate.
  const std::string whole = replyFor(statementUserMessage(text)).dump();
  const double oneCall = static_cast<double>(whole.size()) / charactersPerSecond;
  const int peak = model.takePeak();
  const std::string name = std::to_string(pages) + " pages, " + groupedCount(rows.size()) +
                           " rows at " + std::to_string(tokensPerSecond) + " tok/s";
  std::printf(
      "%s: %zu of %zu rows %s, %d page groups, %d calls at most in flight, %.1f s "
      "(one call: %.1f s)\n",
      name.c_str(), statement.transactions.size(), rows.size(),
      inOrder ? "in order" : "NOT all in order", groups, peak, seconds, oneCall);
  std::string reference = "one call " + std::to_string(static_cast<int>(oneCall)) + " s";
  if (compareWithOneCall) {
    reference += "; target <= " + std::to_string(static_cast<int>(oneCall / 3)) + " s";
  }
  std::printf("FIGURE\tLong statement, %s: every row in\t%.1f\ts\t%s\n", name.c_str(), seconds,
              reference.c_str());
  std::printf("FIGURE\tLong statement, %s: calls in flight at most\t%d\tcalls\t<= 4\n",
              name.c_str(), peak);
  std::printf("FIGURE\tLong statement, %s: rows in, in order\t%zu\trows\t%zu\n", name.c_str(),
              inOrder ? statement.transactions.size() : 0, rows.size());
  std::fflush(stdout);
}

}  // namespace
}  // namespace kesto

int main(int argc, char** argv) {
  const int tokensPerSecond = argc > 1 ? std::atoi(argv[1]) : 60;
  const double charactersPerSecond = tokensPerSecond * 4.0;
  kesto::log::setSink([](const std::string&) {});  // a line per call would bury the figures
  kesto::PacedModel model(charactersPerSecond);
  kesto::runStatement(model, charactersPerSecond, tokensPerSecond, 30, 20, true);
  kesto::runStatement(model, charactersPerSecond, tokensPerSecond, 200, 45, false);
  return 0;
}
