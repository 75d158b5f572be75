#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/json.h"

namespace kesto {

// One JSON-object file of key to value. Every change is written to disk at once through
// the atomic-write helper. Thread-safe.
//
// A file that cannot be read or is not a JSON object is logged and read as empty; it is
// not touched until the first change, which first moves it aside as "<name>.unreadable" so
// that nothing the user had is lost.
class KeyValueStore {
 public:
  // Reads the file; a missing file reads as empty and creates nothing.
  explicit KeyValueStore(std::filesystem::path file);
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  // The stored value, or nothing when the key is absent.
  std::optional<Json> get(const std::string& key) const;
  // Stores the value and writes the file. On failure (kesto::Error) the store keeps its
  // previous content.
  void set(const std::string& key, Json value);
  // Removes the key and writes the file; an absent key changes nothing.
  void remove(const std::string& key);

  const std::filesystem::path& path() const { return file_; }

  // Why the file on disk could not be read, while it is still there unread (until the first
  // change moves it aside); none when it was read or is absent.
  std::optional<std::string> unreadableProblem() const;

 private:
  void load();
  void save(const Json& next);
  void moveUnreadableFileAside();

  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  Json data_ = Json::object();
  std::optional<std::string> unreadableProblem_;  // set while the unreadable file is in place
};

// The key-value files of the data directory: each opened once per run and shared by all
// its users. Thread-safe.
class KeyValueStores {
 public:
  explicit KeyValueStores(std::filesystem::path dataDir);

  // The store of "<data directory>/<fileName>". The name must be one plain file name;
  // names with "/" or ".." are refused with kesto::Error.
  KeyValueStore& open(const std::string& fileName);

 private:
  const std::filesystem::path dataDir_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<KeyValueStore>> stores_;
};

}  // namespace kesto
