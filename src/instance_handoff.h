#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// One Kesto per data directory: the running instance records where its bridge listens, and a
// second start hands its files over (a PDF opened from the file manager), if any, brings the
// running window to the front and exits.
//
// The record holds the run's hand-over secret, which the bridge accepts on the hand-over route
// only (never the page's token, which opens everything else). It is written 0600 inside the data
// directory (itself 0700), readable only by the user who could read the database anyway, and
// removed when the instance stops.
class InstanceRecord {
 public:
  InstanceRecord(std::filesystem::path dataDir, int port, const std::string& handoffSecret);
  ~InstanceRecord();
  InstanceRecord(const InstanceRecord&) = delete;
  InstanceRecord& operator=(const InstanceRecord&) = delete;

 private:
  std::filesystem::path path_;
};

// The record's file name inside the data directory.
inline constexpr const char* kInstanceRecordName = "instance.json";

// What a record says about the running instance.
struct RecordedInstance {
  long pid = 0;
  int port = 0;
  std::string handoffSecret;
};
// The record's text, and back; nullopt for a record that is damaged or of another shape.
std::string instanceRecordText(const RecordedInstance& instance);
std::optional<RecordedInstance> parseInstanceRecord(std::string_view text);

// The command-line arguments that name files, made absolute (a file manager may pass
// relative paths). Arguments starting with "-" are options, not files.
std::vector<std::string> fileArguments(int argc, char** argv);

// Sends the paths (possibly none) to the instance recorded in `dataDir`. True when it took
// them; false when no instance is recorded, its process is gone or its bridge does not
// answer (then this process starts as the instance itself).
bool handOffToRunningInstance(const std::filesystem::path& dataDir,
                              const std::vector<std::string>& paths);

}  // namespace kesto
