// The bridge under hostile load: the latency of POST /api/op while 200 connections sit idle
// or trickle their headers, 50 event streams are open and 30 operations wait for a dialog
// answer, beside the same operation on a quiet bridge. Prints medians, the 95th percentile
// and the slowest; fails on nothing.
// Run: ./build/bench/bridge_bench [requests]

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "common/ids.h"
#include "tests/support/bridge_stack.h"
#include "tests/support/raw_http.h"

namespace kesto {
namespace {

using Clock = std::chrono::steady_clock;

// All three values are milliseconds and come from the same sorted list of samples.
struct Figures {
  double median, p95, max;
};

// Sends the requests one after another through a single client, so a sample is the full round trip
// one caller sees, not a throughput. `requests` must be at least 1, because the figures are read
// from the samples by index.
Figures measure(int port, const httplib::Headers& auth, int requests) {
  httplib::Client client("127.0.0.1", port);
  std::vector<double> ms;
  // Alternating the two pages makes each request ask for a page other than the one requested just
  // before it.
  const char* pages[] = {R"({"op":"navigation/setActivePage","args":{"page":"settings"}})",
                         R"({"op":"navigation/setActivePage","args":{"page":"import"}})"};
  for (int i = 0; i < requests; ++i) {
    const auto start = Clock::now();
    auto res = client.Post("/api/op", auth, pages[i % 2], "application/json");
    // The sample is taken before the reply is checked, so the check adds nothing to it.
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!res || res->status != 200) {
      std::fprintf(stderr, "an operation failed under load\n");
      std::exit(1);
    }
  }
  std::sort(ms.begin(), ms.end());
  // With 500 requests these are the sorted samples at 250, 475 and 499. The 95th percentile index
  // stays below the size for any non-empty list.
  return {ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back()};
}

void print(const char* what, const Figures& f) {
  std::printf("FIGURE\tbridge /api/op, %s: median\t%.2f\tms\t< 100 ms\n", what, f.median);
  std::printf("FIGURE\tbridge /api/op, %s: 95th percentile\t%.2f\tms\t< 100 ms\n", what, f.p95);
  std::printf("FIGURE\tbridge /api/op, %s: slowest\t%.2f\tms\t-\n", what, f.max);
}

void run(int requests) {
  const auto dir = std::filesystem::temp_directory_path() / ("kesto-bench-" + randomHex(6));
  {
    Config config;
    config.dataDir = dir;
    HostServices host;
    host.browserMode = true;
    fixtures::BridgeStack stack(config, host);
    BridgeServer& bridge = *stack.bridge;
    BrowserDialogs& dialogs = *stack.dialogs;
    const int port = bridge.port();
    const httplib::Headers auth = {stack.bearer()};

    // Measured first, on the same bridge and before any load exists, so the two sets of figures
    // differ only by the load.
    print("quiet bridge", measure(port, auth, requests));

    // A list builds each client in place and never moves it as it grows. Even-numbered clients
    // send nothing; the odd ones send a request line and a Host header but not the blank line that
    // ends the headers, so their requests stay unfinished.
    std::list<fixtures::RawClient> hostile;
    for (int i = 0; i < 200; ++i) {
      auto& c = hostile.emplace_back(port);
      if (i % 2) c.send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n");
    }
    std::list<fixtures::RawClient> streams;
    for (int i = 0; i < 50; ++i) {
      // Spreads the streams over several loopback addresses, eight to each: streams 0 to 7 get a
      // last part of 2, and streams 48 and 49 get 8.
      const std::string from = "127.0.0." + std::to_string(2 + i / 8);
      streams.emplace_back(port, from.c_str())
          .send(fixtures::rawGet("/api/events", port, bridge.token()));
    }
    std::vector<std::future<void>> waiting;
    for (int i = 0; i < 30; ++i) {
      // Each Post blocks until its dialog is answered, so each needs a thread of its own; a
      // deferred task would not even start before `get`.
      waiting.push_back(std::async(std::launch::async, [port, auth] {
        httplib::Client c("127.0.0.1", port);
        // Ten minutes, so that the client does not give up while the loaded measurement is still
        // running.
        c.set_read_timeout(600, 0);
        c.Post("/api/op", auth, R"({"op":"import/browseFiles"})", "application/json");
      }));
    }
    // The second measurement must not start until all 30 operations are really waiting.
    while (dialogs.pending().size() < 30)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The trickling clients keep sending a header line now and then.
    std::atomic<bool> done{false};
    // From here until the join only this thread touches `hostile`, so the list needs no lock.
    std::thread trickle([&] {
      for (int round = 0; !done; ++round) {
        int i = 0;
        for (auto& c : hostile) {
          if (i++ % 2) c.send("X-Slow: " + std::to_string(round) + "\r\n");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
    });
    print("200 slow clients, 50 event streams, 30 waiting dialogs", measure(port, auth, requests));
    done = true;
    trickle.join();
    // Nothing here answers the dialogs, so the bridge is stopped before the futures are awaited;
    // the other way round, `get` would sit until the read timeout.
    bridge.stop();
    for (auto& w : waiting) w.get();
  }
  // The block above has closed, so the stack has let go of the folder before it is deleted. The
  // error code keeps a failed removal from throwing.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace kesto

int main(int argc, char** argv) {
  const int requests = argc > 1 ? std::atoi(argv[1]) : 500;
  kesto::run(requests);
  return 0;
}
