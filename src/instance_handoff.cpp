/*
 * A running instance writes its process id, port and handoff secret to a record in the data
 * directory, and a later start reads that record to post its file arguments to the first one over
 * loopback HTTP. The record is only a hint: it is checked field by field, then the process is
 * probed, and in the end only a 200 answer counts as a handoff. Whatever else happens gives false,
 * which tells the caller that the files were not taken.
 */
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
#include "src/bridge_gate.h"
#include "storage/data_directory.h"

namespace kesto {

namespace {

std::optional<RecordedInstance> readRecord(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return parseInstanceRecord(text.str());
}

// Signal 0 delivers nothing and only tests whether the process exists; EPERM means it exists but
// belongs to another user. Zero and negative ids are ruled out first because kill treats them as
// process groups.
bool processIsAlive(long pid) {
  return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

}  // namespace

std::string instanceRecordText(const RecordedInstance& instance) {
  return toJsonText(Json{
      {"pid", instance.pid}, {"port", instance.port}, {"handoffSecret", instance.handoffSecret}});
}

std::optional<RecordedInstance> parseInstanceRecord(std::string_view text) {
  // With exceptions turned off, broken text gives a discarded value, which is not an object and so
  // fails the next test.
  const Json record = Json::parse(text, nullptr, false);
  if (!record.is_object()) return std::nullopt;
  const auto pid = record.find("pid");
  const auto port = record.find("port");
  const auto secret = record.find("handoffSecret");
  if (pid == record.end() || !pid->is_number_integer() || port == record.end() ||
      !port->is_number_integer() || secret == record.end() || !secret->is_string()) {
    return std::nullopt;
  }
  const long pidValue = pid->get<long>();
  // Read as long so that the range is checked before narrowing to int: 70000 is refused here and
  // not wrapped into some other port.
  const long portValue = port->get<long>();
  std::string secretValue = secret->get<std::string>();
  if (pidValue <= 0 || portValue <= 0 || portValue > 65535 || secretValue.empty()) {
    return std::nullopt;
  }
  return RecordedInstance{pidValue, static_cast<int>(portValue), std::move(secretValue)};
}

InstanceRecord::InstanceRecord(std::filesystem::path dataDir, int port,
                               const std::string& handoffSecret)
    : path_(std::move(dataDir) / kInstanceRecordName) {
  const std::string record = instanceRecordText({static_cast<long>(getpid()), port, handoffSecret});
  try {
    ensureDataDirectory(path_.parent_path());
    writeFileAtomically(path_, record);
  } catch (const Error& e) {
    // Without the record a second start opens a second instance; this one still works.
    log::error("Could not record the running instance:", e.what());
    // An empty path tells the destructor that there is no record of ours to remove.
    path_.clear();
  }
}

InstanceRecord::~InstanceRecord() {
  if (path_.empty()) return;
  // Another instance may have taken the data directory over since; leave its record alone.
  const auto record = readRecord(path_);
  // Only a readable record with another process id stops the removal. A missing or malformed one
  // goes on to remove, where the error code keeps the destructor from throwing.
  if (record && record->pid != static_cast<long>(getpid())) return;
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

std::vector<std::string> fileArguments(int argc, char** argv) {
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Anything starting with a dash is taken as an option and skipped, as are empty arguments.
    if (argument.empty() || argument.front() == '-') continue;
    std::error_code ec;
    // The receiving process may have another working directory, so relative names are resolved
    // here: "../b.pdf" given in /home/x becomes "/home/b.pdf". Whether the file exists is not
    // checked.
    const auto absolute = std::filesystem::absolute(argument, ec);
    if (ec) continue;
    paths.push_back(absolute.lexically_normal().string());
  }
  return paths;
}

bool handOffToRunningInstance(const std::filesystem::path& dataDir,
                              const std::vector<std::string>& paths) {
  const auto record = readRecord(dataDir / kInstanceRecordName);
  // A live id does not prove it is the same program, since ids are reused after a crash; the
  // request below settles that.
  if (!record || !processIsAlive(record->pid)) return false;
  HttpRequest request;
  request.method = "POST";
  request.url = "http://127.0.0.1:" + std::to_string(record->port) + std::string(kOpenFilesPath);
  request.headers = {{"Authorization", "Bearer " + record->handoffSecret},
                     {"Content-Type", "application/json"}};
  request.body = toJsonText(Json{{"paths", paths}});
  request.connectTimeout = std::chrono::seconds(3);
  request.totalTimeout = std::chrono::seconds(10);
  request.purpose = "Open files in the running window";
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
