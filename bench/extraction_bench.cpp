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
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "common/log.h"
#include "import/group_extraction.h"
#include "import/parse_statement.h"
#include "tests/support/statement_model.h"

namespace kesto {
namespace {

using Clock = std::chrono::steady_clock;

// What a model that reads the pages well answers: the rows whose amount is on them.
std::string replyFor(const std::string& userText) {
  return fixtures::statementReply(fixtures::readStatementMessage(userText));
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
      auto text = std::make_shared<std::string>(replyFor(user));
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
  const fixtures::GeneratedStatement generated = fixtures::generateStatement(pages, rowsPerPage);
  const std::string& text = generated.text;
  const std::vector<fixtures::PrintedRow>& rows = generated.rows;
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
  const std::string whole = replyFor(statementUserMessage(text));
  const double oneCall = static_cast<double>(whole.size()) / charactersPerSecond;
  const int peak = model.takePeak();
  const std::string name = std::to_string(pages) + " pages, " + groupedCount(rows.size()) +
                           " rows at " + std::to_string(tokensPerSecond) + " tok/s";
  std::printf(
      "%s: %zu of %zu rows %s, %d page groups, %d calls at most in flight, %.1f s "
      "(one call: %.1f s)\n",
      name.c_str(), statement.transactions.size(), rows.size(),
      inOrder ? "in order" : "NOT all in order", groups, peak, seconds, oneCall);
  char reference[96];
  if (compareWithOneCall) {
    std::snprintf(reference, sizeof reference, "one call %.1f s; target <= %.1f s", oneCall,
                  oneCall / 3);
  } else {
    std::snprintf(reference, sizeof reference, "one call %.1f s", oneCall);
  }
  std::printf("FIGURE\tLong statement, %s: every row in\t%.1f\ts\t%s\n", name.c_str(), seconds,
              reference);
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
