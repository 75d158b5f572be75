/*
 * Exercises the data directory on real temporary folders: clearing what unfinished writes left,
 * tightening modes at start, and mapping an upload's path to the inbox folder that holds it. The
 * first two tests build a directory, run the start-up code and then look at the disk. The last one
 * only compares paths and creates none of them.
 */
#include "storage/data_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/database_service.h"
#include "storage/inbox_folders.h"
#include "storage/owner_only_paths.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// What a crash in the middle of a write leaves behind goes at the next start; everything else
// in the data directory stays.
TEST(DataDirectory, StartRemovesWhatUnfinishedWritesLeft) {
  fixtures::TempDir tmp;
  const fs::path data = tmp.path() / "data";
  fs::create_directories(data / "statements");
  fs::create_directories(data / "inbox" / "0c1d-upload");
  const std::vector<std::string> leftovers = {".settings.json.Ab12Cd", ".kesto.db.restore.x9Y8z7",
                                              "kesto.db.restore", "inbox/0c1d-upload/jan.pdf"};
  // Near misses that must survive: settings.json.Ab12Cd has no leading dot,
  // statements/.March.pdf.Ab12Cd has the full pattern but lies in a subfolder, and inbox/loose.pdf
  // sits directly in the inbox instead of in a folder of its own.
  const std::vector<std::string> kept = {"kesto.db",
                                         ".hidden",
                                         ".notes.txt.abc",
                                         "settings.json.Ab12Cd",
                                         "statements/.March.pdf.Ab12Cd",
                                         "inbox/loose.pdf"};
  for (const auto& name : leftovers) std::ofstream(data / name) << "partial";
  for (const auto& name : kept) std::ofstream(data / name) << "mine";
  removeUnfinishedFiles(data);
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(data / name)) << name;
  // The upload folder goes as a whole, not just the file in it.
  EXPECT_FALSE(fs::exists(data / "inbox" / "0c1d-upload"));
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(data / name)) << name;
  removeUnfinishedFiles(tmp.path() / "missing");  // a first start has no directory yet
}

mode_t modeOf(const fs::path& path) {
  // Zero-filled, so that a failed stat gives mode 0, which matches none of the expected modes.
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

// The data directory holds financial data: whatever made it, after a start only its owner
// can read it, and the database and its write-ahead files are owner-only from their creation.
TEST(DataDirectory, StartMakesTheDirectoryAndTheDatabaseOwnerOnly) {
  fixtures::TempDir tmp;
  const fs::path existing = tmp.path() / "existing";
  fs::create_directories(existing / "statements");
  fs::create_directories(existing / "exports");
  std::ofstream(existing / "kesto.db").close();
  // Modes are set explicitly because those given at creation depend on the umask of whoever runs
  // the test.
  fs::permissions(existing, fs::perms(0755));
  fs::permissions(existing / "statements", fs::perms(0755));
  fs::permissions(existing / "exports", fs::perms(0777));
  fs::permissions(existing / "kesto.db", fs::perms(0644));
  const fs::path fresh = tmp.path() / "fresh";

  for (const fs::path& data : {existing, fresh}) {
    DatabaseService service(data, nullptr);
    service.initDatabase();
    // SQLite keeps the -wal and -shm files only while a WAL database is open, so their modes are
    // read inside the loop, before `service` is destroyed.
    service.getDatabase().execute("PRAGMA journal_mode = WAL");
    service.getDatabase().execute("INSERT INTO settings (key, value) VALUES ('k', 'v')");
    EXPECT_EQ(modeOf(data), 0700u) << data;
    EXPECT_EQ(modeOf(data / "kesto.db"), 0600u) << data;
    EXPECT_EQ(modeOf(data / "kesto.db-wal"), 0600u) << data;
    EXPECT_EQ(modeOf(data / "kesto.db-shm"), 0600u) << data;
  }
  EXPECT_EQ(modeOf(existing / "statements"), 0700u);
  EXPECT_EQ(modeOf(existing / "exports"), 0700u);

  createOwnerOnlyDirectories(fresh / "statements" / "2026");
  EXPECT_EQ(modeOf(fresh / "statements"), 0700u);
  EXPECT_EQ(modeOf(fresh / "statements" / "2026"), 0700u);
}

TEST(DataDirectory, OnlyUploadFoldersOfTheInboxAreNamedForRemoval) {
  const fs::path data = "/home/u/.local/share/kesto";
  // Paths are resolved before they are judged: inbox/./ab12/jan.pdf still names ab12, while
  // inbox/ab12/../../kesto.db ends at kesto.db in the data directory and names nothing. A file
  // directly in the inbox, or the folder's own path, gives no folder either.
  const std::pair<std::string, std::optional<fs::path>> cases[] = {
      {"/home/u/.local/share/kesto/inbox/ab12/jan.pdf", data / "inbox" / "ab12"},
      {"/home/u/.local/share/kesto/inbox/ab12/sub/jan.pdf", data / "inbox" / "ab12"},
      {"/home/u/.local/share/kesto/inbox/./ab12/jan.pdf", data / "inbox" / "ab12"},
      {"/home/u/.local/share/kesto/inbox/jan.pdf", std::nullopt},
      {"/home/u/.local/share/kesto/inbox/ab12", std::nullopt},
      {"/home/u/.local/share/kesto/inbox/../statements/jan.pdf", std::nullopt},
      {"/home/u/.local/share/kesto/inbox/ab12/../../kesto.db", std::nullopt},
      {"/home/u/.local/share/kesto/statements/s1_jan.pdf", std::nullopt},
      {"/home/u/Downloads/inbox/ab12/jan.pdf", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(inboxFolderOf(data, path), folder) << path;
}

}  // namespace
}  // namespace kesto
