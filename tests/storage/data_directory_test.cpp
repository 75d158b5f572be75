#include "storage/data_directory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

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
  const std::vector<std::string> leftovers = {".settings.json.Ab12Cd", ".kesto.db.restore.x9Y8z7",
                                              "kesto.db.restore"};
  const std::vector<std::string> kept = {"kesto.db", ".hidden", ".notes.txt.abc",
                                         "settings.json.Ab12Cd", "statements/.March.pdf.Ab12Cd"};
  for (const auto& name : leftovers) std::ofstream(data / name) << "partial";
  for (const auto& name : kept) std::ofstream(data / name) << "mine";
  removeUnfinishedFiles(data);
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(data / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(data / name)) << name;
  removeUnfinishedFiles(tmp.path() / "missing");  // a first start has no directory yet
}

}  // namespace
}  // namespace kesto
