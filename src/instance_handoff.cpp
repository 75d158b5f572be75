#include "src/instance_handoff.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/http_client.h"
#include "common/json.h"
#include "common/log.h"
#include "storage/data_directory.h"

namespace kesto {

namespace {

struct RecordedInstance {
  long pid = 0;
  int port = 0;
  std::string token;
};

std::optional<RecordedInstance> readRecord(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  const Json record = Json::parse(text.str(), nullptr, false);
  if (!record.is_object() || !record.contains("pid") || !record["pid"].is_number_integer() ||
      !record.contains("port") || !record["port"].is_number_integer() ||
      !record.contains("token") || !record["token"].is_string()) {
    return std::nullopt;
  }
  return RecordedInstance{record["pid"].get<long>(), record["port"].get<int>(),
                          record["token"].get<std::string>()};
}

bool processIsAlive(long pid) {
  return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

}  // namespace

InstanceRecord::InstanceRecord(std::filesystem::path dataDir, int port, const std::string& token)
    : path_(std::move(dataDir) / kInstanceRecordName) {
  const Json record = {{"pid", static_cast<long>(getpid())}, {"port", port}, {"token", token}};
  try {
    ensureDataDirectory(path_.parent_path());
    writeFileAtomically(path_, record.dump());
  } catch (const Error& e) {
    // Without the record a second start opens a second instance; this one still works.
    log::error("Could not record the running instance:", e.what());
    path_.clear();
  }
}

InstanceRecord::~InstanceRecord() {
  if (path_.empty()) return;
  // Another instance may have taken the data directory over since; leave its record alone.
  const auto record = readRecord(path_);
  if (record && record->pid != static_cast<long>(getpid())) return;
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

std::vector<std::string> fileArguments(int argc, char** argv) {
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.empty() || argument.front() == '-') continue;
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(argument, ec);
    if (ec) continue;
    paths.push_back(absolute.lexically_normal().string());
  }
  return paths;
}

bool handOffToRunningInstance(const std::filesystem::path& dataDir,
                              const std::vector<std::string>& paths) {
  const auto record = readRecord(dataDir / kInstanceRecordName);
  if (!record || !processIsAlive(record->pid)) return false;
  HttpRequest request;
  request.method = "POST";
  request.url = "http://127.0.0.1:" + std::to_string(record->port) + "/api/open-files";
  request.headers = {{"Authorization", "Bearer " + record->token},
                     {"Content-Type", "application/json"}};
  request.body = Json{{"paths", paths}}.dump();
  request.connectTimeout = std::chrono::seconds(3);
  request.totalTimeout = std::chrono::seconds(10);
  try {
    const HttpResponse response = httpSend(request);
    if (response.status == 200) return true;
    log::error("[Start] The running instance refused the files, status",
               std::to_string(response.status));
  } catch (const Error& e) {
    log::error("[Start] No running instance answered:", e.what());
  }
  return false;
}

}  // namespace kesto
