/*
 * Tests the JSON files that keep settings and cached values: what is written, what is read back,
 * and what happens to damaged files, bad names and failed writes. A KeyValueStores object hands
 * out one shared store per file name. Reads are answered without creating anything, and a change
 * writes the whole file anew. New KeyValueStores objects on the same folder stand for a new run of
 * the program.
 */
#include "storage/kv_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/error.h"
#include "storage/store_access.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

// A file that does not exist gives "", the same as an empty one, so use this only where existence
// is clear or checked separately.
std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> filesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so the names are sorted to be comparable. Listing the whole
  // folder also reveals temporary files that a write left behind.
  std::sort(names.begin(), names.end());
  return names;
}

class KeyValueStoreTest : public ::testing::Test {
 protected:
  fixtures::TempDir dir;
  fixtures::LogCapture logs;
};

TEST_F(KeyValueStoreTest, ValuesSurviveANewRunAndTheFileIsIndented) {
  {
    // The block ends this first run, so the values checked further down can only come from the
    // file.
    KeyValueStores stores(dir.path());
    KeyValueStore& settings = stores.open("settings.json");
    settings.set("model", "m1");
    settings.set("window", Json{{"width", 800}, {"x", -3.5}});
    settings.set("gone", true);
    settings.remove("gone");
    settings.set("nothing", nullptr);
  }
  // Keys come out in sorted order whatever the order of the calls, indented by two spaces and with
  // a newline at the end. "gone" leaves no trace, while the null of "nothing" is written out.
  EXPECT_EQ(readAll(dir / "settings.json"),
            "{\n  \"model\": \"m1\",\n  \"nothing\": null,\n  \"window\": {\n    \"width\": 800,\n"
            "    \"x\": -3.5\n  }\n}\n");

  KeyValueStores stores(dir.path());
  KeyValueStore& settings = stores.open("settings.json");
  EXPECT_EQ(settings.get("model"), Json("m1"));
  EXPECT_EQ(settings.get("window"), (Json{{"width", 800}, {"x", -3.5}}));
  EXPECT_EQ(settings.get("nothing"), Json(nullptr));  // a stored null is not an absent key
  EXPECT_EQ(settings.get("gone"), std::nullopt);
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"settings.json"});
}

TEST_F(KeyValueStoreTest, StoreAccessReadsAnAbsentKeyAsNull) {
  KeyValueStores stores(dir.path());
  // Here an absent key and a stored null look the same. Code that must tell them apart has to use
  // get() on the store, which gives nullopt for an absent key.
  EXPECT_EQ(getStoreValue(stores, kCacheStoreFile, "anthropic_models"), Json(nullptr));
  setStoreValue(stores, kCacheStoreFile, "anthropic_models", Json{{"fetchedAtMs", 5}});
  EXPECT_EQ(getStoreValue(stores, kCacheStoreFile, "anthropic_models"), (Json{{"fetchedAtMs", 5}}));
  deleteStoreValue(stores, kCacheStoreFile, "anthropic_models");
  EXPECT_EQ(getStoreValue(stores, kCacheStoreFile, "anthropic_models"), Json(nullptr));
  // Deleting the last key leaves a file with an empty object, not a missing file.
  EXPECT_EQ(Json::parse(readAll(dir / "cache.json")), Json::object());
}

TEST_F(KeyValueStoreTest, EachFileIsOpenedOnceAndShared) {
  KeyValueStores stores(dir.path());
  std::vector<KeyValueStore*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // `i` is captured by value because the loop goes on changing it, and each thread fills only
    // its own slot. Eight simultaneous first openings must still yield one store, or two copies in
    // memory would overwrite each other's changes.
    threads.emplace_back([&, i] { seen[i] = &stores.open("cache.json"); });
  }
  for (auto& t : threads) t.join();
  for (KeyValueStore* store : seen) EXPECT_EQ(store, seen[0]);
  EXPECT_NE(&stores.open("settings.json"), seen[0]);

  seen[0]->set("k", 1);
  EXPECT_EQ(stores.open("cache.json").get("k"), Json(1));
}

TEST_F(KeyValueStoreTest, ReadingCreatesNothingOnDisk) {
  const auto dataDir = dir / "not-yet";
  KeyValueStores stores(dataDir);
  KeyValueStore& store = stores.open("settings.json");
  EXPECT_EQ(store.get("model"), std::nullopt);
  // Removing an absent key changes nothing, so it must not write either.
  store.remove("model");
  EXPECT_FALSE(std::filesystem::exists(dataDir));

  store.set("model", "m");  // the first change creates the folder and the file
  EXPECT_EQ(filesIn(dataDir), std::vector<std::string>{"settings.json"});
}

TEST_F(KeyValueStoreTest, AnUnreadableFileIsKeptAsideBeforeTheFirstChange) {
  // Three ways to be unusable: JSON cut off in the middle, valid JSON that is not an object, and
  // an empty file. Each reads as a store without keys.
  for (const std::string bad : {"{\"model\": \"m1\", ", "[1, 2, 3]", ""}) {
    SCOPED_TRACE(bad);
    fixtures::TempDir caseDir;
    { std::ofstream(caseDir / "settings.json") << bad; }
    KeyValueStores stores(caseDir.path());
    KeyValueStore& store = stores.open("settings.json");
    EXPECT_EQ(store.get("model"), std::nullopt);
    EXPECT_EQ(readAll(caseDir / "settings.json"), bad);  // not touched by reading
    EXPECT_FALSE(logs.lines().empty());

    store.set("model", "m2");
    // The first write moves the bad file aside with its bytes intact, so nothing the user had is
    // lost to the new content.
    EXPECT_EQ(readAll(caseDir / "settings.json.unreadable"), bad);
    EXPECT_EQ(Json::parse(readAll(caseDir / "settings.json")), (Json{{"model", "m2"}}));
    store.set("other", 1);  // only the original is kept aside, once
    EXPECT_EQ(filesIn(caseDir.path()),
              (std::vector<std::string>{"settings.json", "settings.json.unreadable"}));
    // The capture is shared by all rounds, so without this an earlier round's message would
    // satisfy the next round's check.
    logs.clear();
  }
}

TEST_F(KeyValueStoreTest, AnEarlierUnreadableCopyIsNotOverwritten) {
  { std::ofstream(dir / "cache.json") << "second bad"; }
  { std::ofstream(dir / "cache.json.unreadable") << "first bad"; }
  KeyValueStores stores(dir.path());
  stores.open("cache.json").set("k", 1);
  EXPECT_EQ(readAll(dir / "cache.json.unreadable"), "first bad");
  // The next free name gets a number, so both damaged files stay available.
  EXPECT_EQ(readAll(dir / "cache.json.unreadable.1"), "second bad");
}

TEST_F(KeyValueStoreTest, RefusesNamesOutsideTheDataDirectory) {
  // The data directory is one level down, so "../settings.json" would land in `dir`, where the
  // last check looks for it.
  KeyValueStores stores(dir / "data");
  for (const std::string name : {"../settings.json", "a/b.json", "..", "/etc/passwd", "", "."}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(stores.open(name), Error);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.json"));
}

TEST_F(KeyValueStoreTest, AFailedWriteLeavesTheStoreAsItWas) {
  KeyValueStores stores(dir.path());
  KeyValueStore& store = stores.open("settings.json");
  store.set("model", "m1");
  // A folder in the file's place makes the write fail, even for root.
  std::filesystem::remove(dir / "settings.json");
  // The nested folder keeps the obstacle from being empty, so it cannot simply be replaced by the
  // new file.
  std::filesystem::create_directories(dir / "settings.json" / "in-the-way");
  EXPECT_THROW(store.set("bad", "value"), Error);
  // The value in memory is taken back as well, otherwise the next successful write would carry the
  // refused one to disk.
  EXPECT_EQ(store.get("bad"), std::nullopt);
  std::filesystem::remove_all(dir / "settings.json");
  store.set("next", 1);
  // "model" returns although its file was deleted above, because each write puts out the full
  // content held in memory.
  EXPECT_EQ(Json::parse(readAll(dir / "settings.json")), (Json{{"model", "m1"}, {"next", 1}}));
}

TEST_F(KeyValueStoreTest, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
  KeyValueStores stores(dir.path());
  stores.open("settings.json").set("merchant", std::string("Caf\xe9"));
  // The single byte E9 is not valid UTF-8 on its own. It is written as the replacement character
  // U+FFFD, the three bytes EF BF BD, so the file stays readable as JSON and the write does not
  // fail.
  EXPECT_EQ(Json::parse(readAll(dir / "settings.json")), (Json{{"merchant", "Caf\xEF\xBF\xBD"}}));
}

}  // namespace
}  // namespace kesto
