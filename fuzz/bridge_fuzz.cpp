// The bridge's request handling: the operation JSON as the page posts it, read by the
// bridge's own parser over loopback HTTP, and fuzzed arguments for every registered
// operation dispatched straight to the core. One core over a temporary data folder serves the
// whole run, as one session would; host services are harmless doubles (dialogs answer as the
// input says, links and restarts are only counted) and every network service points at a
// closed local port.
//
// Input: text starting with "{" is a request body for POST /api/op. Anything else is
// [dialog answers][operation index, 2 bytes][arguments as JSON]. Every operation must answer
// within kAnswerTimeout and its answer must be sendable as JSON.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_core.h"
#include "app/shell_areas.h"
#include "app/updater.h"
#include "common/error.h"
#include "common/ids.h"
#include "fuzz/fuzz_support.h"
#include "src/allow_list.h"
#include "src/bridge_server.h"
#include "src/linux_files.h"
#include "tests/support/core_calls.h"
#include "tests/support/pdf_builder.h"
#include "tests/support/scripted_dialogs.h"

namespace kesto::fuzz {
namespace {

constexpr auto kAnswerTimeout = std::chrono::seconds(30);

[[noreturn]] void finding(const std::string& text) {
  std::fprintf(stderr, "FINDING: %s\n", text.c_str());
  std::fflush(stderr);
  std::abort();
}

// The dialog answers of the current input: one bit per question, cycling.
class Answers {
 public:
  void reset(uint8_t bits) {
    std::lock_guard lock(mutex_);
    bits_ = bits;
    next_ = 0;
  }
  unsigned take(unsigned choices) {
    std::lock_guard lock(mutex_);
    const unsigned value = (bits_ >> (next_ % 8)) & 0x3;
    next_ += 2;
    return value % choices;
  }

 private:
  std::mutex mutex_;
  uint8_t bits_ = 0;
  unsigned next_ = 0;
};

// What the dialogs answer, as the input's bits say: one of the seed files or of the files
// saved before, or cancel. A few saved names are reused: exports overwrite each other instead
// of filling the disk.
class DialogChoices {
 public:
  DialogChoices(Answers& answers, std::filesystem::path folder)
      : answers_(answers), folder_(std::move(folder)) {}
  void addPickable(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    if (std::find(pickable_.begin(), pickable_.end(), path.string()) == pickable_.end()) {
      pickable_.push_back(path.string());
    }
  }
  std::vector<std::string> open(bool multiple) {
    std::lock_guard lock(mutex_);
    const unsigned choice = answers_.take(4);
    if (choice == 0 || pickable_.empty()) return {};
    if (multiple && choice == 3) return pickable_;
    return {pickable_[choice % pickable_.size()]};
  }
  std::optional<std::string> save(const std::vector<FileFilter>& filters) {
    if (answers_.take(4) == 0) return std::nullopt;
    const std::string extension =
        !filters.empty() && !filters[0].extensions.empty() ? filters[0].extensions[0] : "bin";
    const std::filesystem::path chosen =
        folder_ / ("saved-" + std::to_string(++saved_ % 3) + "." + extension);
    addPickable(chosen);
    return chosen.string();
  }
  bool confirm() { return answers_.take(2) == 1; }

 private:
  Answers& answers_;
  std::filesystem::path folder_;
  std::mutex mutex_;
  std::vector<std::string> pickable_;
  std::atomic<int> saved_{0};
};

class CountingOpener final : public Opener {
 public:
  void openUrl(const std::string&) override { ++opened; }
  std::atomic<int> opened{0};
};

class CountingProcess final : public ProcessControl {
 public:
  void restart() override { ++restarts; }
  std::atomic<int> restarts{0};
};

class NoUpdates final : public Updater {
 public:
  std::optional<UpdateRelease> check() override { return std::nullopt; }
  void downloadAndInstall(const UpdateRelease&,
                          const std::function<void(const DownloadEvent&)>&) override {
    throw Error("No update is offered");
  }
};

// A bound TCP port nobody listens on: connections to it are refused at once.
int closedLocalPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    finding("cannot reserve a closed local port");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);  // the socket stays open (and unlistened) for the run
}

// One session serves the whole run; shutDownSession ends it when libFuzzer calls exit().
struct Session {
  std::filesystem::path root;
  Answers answers;
  std::unique_ptr<AllowList> allowList;
  std::unique_ptr<LinuxFiles> files;
  std::unique_ptr<DialogChoices> choices;
  std::unique_ptr<fixtures::ScriptedDialogs> dialogs;
  CountingOpener opener;
  CountingProcess process;
  NoUpdates updater;
  std::unique_ptr<AppCore> core;
  std::unique_ptr<BridgeServer> bridge;
  std::unique_ptr<httplib::Client> client;
  httplib::Headers auth;
  std::vector<std::string> operations;
};

Session* session = nullptr;

// Stops the bridge and the core's threads before the program's static objects are
// destroyed: a task still running on the app thread at exit would use them after their end.
void shutDownSession() {
  if (!session || !session->core) return;
  session->client.reset();
  session->bridge.reset();
  session->core.reset();
  std::error_code ec;
  std::filesystem::remove_all(session->root, ec);
}

void writeSeedFiles(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  namespace fx = fixtures;
  fx::writeFile(folder / "statement.pdf", fx::buildPdf({fx::statementPage(1)}));
  fx::writeFile(folder / "not-a-pdf.pdf", "Date,Merchant\r\n2024-01-02,CORNER GROCER\r\n");
}

void startSession() {
  silenceLog();
  session = new Session;
  Session& s = *session;
  s.root = std::filesystem::temp_directory_path() / ("kesto-fuzz-" + randomHex(8));
  const std::string closed = "http://127.0.0.1:" + std::to_string(closedLocalPort());
  Config config;
  config.dataDir = s.root / "data";
  config.anthropicBaseUrl = closed;
  config.frankfurterBaseUrl = closed;
  config.updateNoticeUrl = closed + "/notice";
  config.feedbackUrl = closed + "/feedback";
  config.credentialStore = "memory";
  std::filesystem::create_directories(config.dataDir);

  s.allowList = std::make_unique<AllowList>(config.dataDir);
  s.files = std::make_unique<LinuxFiles>(*s.allowList);
  s.choices = std::make_unique<DialogChoices>(s.answers, s.root / "saved");
  std::filesystem::create_directories(s.root / "saved");
  writeSeedFiles(s.root / "picked");
  for (const auto& entry : std::filesystem::directory_iterator(s.root / "picked")) {
    s.choices->addPickable(entry.path());
  }
  // Answers come later on the app thread, as the real dialogs' do.
  s.dialogs = std::make_unique<fixtures::ScriptedDialogs>(*s.allowList);
  s.dialogs->recording = false;
  s.dialogs->chooseOpen = [&s](const auto& asked) { return s.choices->open(asked.multiple); };
  s.dialogs->chooseSave = [&s](const auto& asked) { return s.choices->save(asked.filters); };
  s.dialogs->chooseConfirm = [&s](const auto&) { return s.choices->confirm(); };
  s.dialogs->deliver = [&s](std::function<void()> task) {
    s.core->executor().post(std::move(task));
  };

  HostServices host;
  host.dialogs = s.dialogs.get();
  host.files = s.files.get();
  host.opener = &s.opener;
  host.process = &s.process;
  host.updater = &s.updater;
  host.browserMode = true;
  s.core = std::make_unique<AppCore>(config, host);
  s.core->start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    const std::string status =
        s.core->call([&s] { return contract::toJson(s.core->shell().status()); })
            .get<std::string>();
    if (status == "ready") break;
    if (status == "failed" || std::chrono::steady_clock::now() > deadline) {
      finding("the core did not start: " + status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  s.operations = s.core->registry().names();

  s.bridge = std::make_unique<BridgeServer>(*s.core, *s.allowList, nullptr);
  s.bridge->start(0);
  s.client = std::make_unique<httplib::Client>("127.0.0.1", s.bridge->port());
  s.client->set_keep_alive(true);
  s.client->set_tcp_nodelay(true);  // no delayed-ACK stall between header and body
  s.client->set_read_timeout(kAnswerTimeout);
  s.auth = {{"Authorization", "Bearer " + s.bridge->token()}};
}

// With KESTO_FUZZ_WRITE_SEEDS=<folder>, one seed per registered operation (empty arguments),
// so the corpus always covers the current registry.
void writeOperationSeeds(const char* folder) {
  std::filesystem::create_directories(folder);
  for (std::size_t index = 0; index < session->operations.size(); ++index) {
    std::string seed = {'\x55', static_cast<char>(index >> 8), static_cast<char>(index & 0xFF)};
    seed += "{}";
    std::string name = session->operations[index];
    for (char& c : name) {
      if (c == '/') c = '-';
    }
    fixtures::writeFile(std::filesystem::path(folder) / ("op-" + name), seed);
  }
}

void postRawBody(const std::string& body) {
  Session& s = *session;
  const auto result = s.client->Post("/api/op", s.auth, body, "application/json");
  if (!result) finding("POST /api/op got no answer: " + httplib::to_string(result.error()));
  if (result->status == 500) finding("POST /api/op failed inside the bridge: " + result->body);
  const Json answer = Json::parse(result->body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) finding("not a JSON answer: " + result->body);
}

void invokeDirectly(const std::string& op, const std::string& argsText) {
  Session& s = *session;
  Json args = Json::parse(argsText, nullptr, false);
  if (args.is_discarded()) args = Json::object();
  std::future<fixtures::OpAnswer> future = fixtures::beginOp(*s.core, op, std::move(args));
  if (future.wait_for(kAnswerTimeout) != std::future_status::ready) {
    finding(op + " did not answer within " + std::to_string(kAnswerTimeout.count()) + " s");
  }
  const fixtures::OpAnswer answer = future.get();
  try {
    (void)Json{{"ok", answer.ok}, {"value", answer.value}}.dump();  // what the bridge would send
  } catch (const std::exception& e) {
    finding(op + " answered with something the bridge cannot send: " + e.what());
  }
}

}  // namespace
}  // namespace kesto::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kesto::fuzz::startSession();
  if (const char* folder = std::getenv("KESTO_FUZZ_WRITE_SEEDS")) {
    kesto::fuzz::writeOperationSeeds(folder);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kesto::fuzz;
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (input[0] == '{') {
    session->answers.reset(static_cast<uint8_t>(input.back()));
    postRawBody(input);
  } else {
    if (size < 3) return 0;
    session->answers.reset(data[0]);
    const std::size_t index = (std::size_t{data[1]} << 8 | data[2]) % session->operations.size();
    invokeDirectly(session->operations[index], input.substr(3));
  }
  // Exit handlers run in reverse order of registration, and the core may have created
  // static objects during this input: registering again keeps the shutdown first in line.
  std::atexit(shutDownSession);
  // Whatever the operation changed must still be publishable to the page.
  try {
    (void)session->core->call([] { return session->core->state().all(); }).dump();
  } catch (const std::exception& e) {
    finding(std::string("the state cannot be sent to the page: ") + e.what());
  }
  return 0;
}
