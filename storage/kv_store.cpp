/*
 * Keeps small JSON-object files in memory and mirrors them on disk. A KeyValueStore loads its file
 * once, when it is built, and then answers reads from memory. A change is made on a copy, written
 * out, and only then becomes the store's content, so a failed write leaves memory as it was.
 * KeyValueStores hands out one store per file name, so users of a file share one mutex and one
 * copy of its data.
 */
#include "storage/kv_store.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/log.h"
#include "storage/data_directory.h"

namespace kesto {

// ---- KeyValueStore ----

KeyValueStore::KeyValueStore(std::filesystem::path file) : file_(std::move(file)) {
  // Runs without the mutex, as no other thread can know the object yet.
  load();
}

void KeyValueStore::load() {
  std::error_code ec;
  const bool exists = std::filesystem::exists(file_, ec);
  // A failed check is not the same as a missing file: with an error set, the file may exist, so it
  // is handled as unreadable.
  if (!ec && !exists) return;  // a new store: nothing on disk until the first change

  std::string problem;
  if (ec) {
    problem = ec.message();
  } else {
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    if (!in || in.bad()) {
      problem = "the file cannot be read";
    } else {
      Json parsed = Json::parse(bytes.str(), nullptr, /*allow_exceptions=*/false);
      // An empty file ends up here too, since empty text is not valid JSON.
      if (parsed.is_discarded()) {
        problem = "the file is not valid JSON";
      } else if (!parsed.is_object()) {
        problem = "the file does not hold a JSON object";
      } else {
        data_ = std::move(parsed);
        return;
      }
    }
  }
  unreadableProblem_ = problem;
  log::line("[Store] Could not load " + file_.string() + " (" + problem +
            "); starting from an empty store. The file is kept until the first change.");
}

std::optional<Json> KeyValueStore::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  return *it;
}

void KeyValueStore::set(const std::string& key, Json value) {
  std::lock_guard lock(mutex_);
  Json next = data_;
  next[key] = std::move(value);
  save(next);
}

void KeyValueStore::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  // Besides sparing a write, this leaves an unreadable file in place: its store is empty, so no
  // key is found.
  if (!data_.contains(key)) return;
  Json next = data_;
  next.erase(key);
  save(next);
}

// Called with mutex_ held. The order matters: the text is made first, so a value that cannot be
// written as JSON fails before the disk is touched, and data_ is replaced last, once the file is
// written.
void KeyValueStore::save(const Json& next) {
  std::string text;
  try {
    text = toJsonText(next, 2) + "\n";
  } catch (const Json::exception& e) {
    throw Error("A value for " + file_.filename().string() + " cannot be stored: " + e.what());
  }
  if (file_.has_parent_path()) ensureDataDirectory(file_.parent_path());
  if (unreadableProblem_) moveUnreadableFileAside();
  writeFileAtomically(file_, text);
  data_ = next;
}

void KeyValueStore::moveUnreadableFileAside() {
  std::filesystem::path aside = file_;
  aside += ".unreadable";
  std::error_code ec;
  // A rename would replace an existing file, so a free name is sought: "a.json.unreadable", then
  // "a.json.unreadable.1", then ".2". symlink_status also counts a dangling link as taken.
  for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(aside, ec)); ++n) {
    aside = file_;
    aside += ".unreadable." + std::to_string(n);
  }
  std::filesystem::rename(file_, aside, ec);
  // A file that has vanished since loading leaves nothing to keep, so the save goes on.
  if (ec && ec != std::errc::no_such_file_or_directory) {
    throw Error("Could not keep the unreadable " + file_.string() + " aside: " + ec.message());
  }
  if (!ec) log::line("[Store] Kept the unreadable " + file_.string() + " as " + aside.string());
  unreadableProblem_.reset();
}

std::optional<std::string> KeyValueStore::unreadableProblem() const {
  std::lock_guard lock(mutex_);
  return unreadableProblem_;
}

// ---- KeyValueStores ----

KeyValueStores::KeyValueStores(std::filesystem::path dataDir) : dataDir_(std::move(dataDir)) {}

KeyValueStore& KeyValueStores::open(const std::string& fileName) {
  // One plain name: anything else could reach outside the data directory.
  if (fileName.empty() || fileName.find('/') != std::string::npos ||
      fileName.find("..") != std::string::npos || fileName.find('\0') != std::string::npos ||
      fileName == ".") {
    throw Error("Invalid key-value file name \"" + fileName + "\"");
  }
  std::lock_guard lock(mutex_);
  // Looked up and created under one lock, so two threads asking for the same name get the same
  // store. The map holds pointers and drops none, so a returned reference stays valid as long as
  // this object lives.
  auto& slot = stores_[fileName];
  if (!slot) slot = std::make_unique<KeyValueStore>(dataDir_ / fileName);
  return *slot;
}

}  // namespace kesto
