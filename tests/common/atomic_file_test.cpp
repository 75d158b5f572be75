#include "common/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/error.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    found.push_back(entry.path().filename().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// An export written to a path the user chose, which may be a link to a file elsewhere.
TEST(AtomicFile, WritesThroughLinksAndKeepsThem) {
  const fixtures::TempDir tmp;
  const fs::path exports = tmp / "exports";
  const fs::path elsewhere = tmp / "elsewhere";
  fs::create_directories(exports);
  fs::create_directories(elsewhere);

  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link (in exports) -> target
    const char* written;  // path under tmp that must hold the bytes afterwards
  };
  const Case cases[] = {
      {"plain path", {}, "exports/out.csv"},
      {"link to a file in another folder",
       {{"out.csv", "../elsewhere/real.csv"}},
       "elsewhere/real.csv"},
      {"chain of links",
       {{"out.csv", "hop.csv"}, {"hop.csv", (elsewhere / "real.csv").string()}},
       "elsewhere/real.csv"},
      {"dangling link", {{"out.csv", "../elsewhere/new.csv"}}, "elsewhere/new.csv"},
  };
  for (const Case& c : cases) {
    for (const fs::path& folder : {exports, elsewhere}) {
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    std::ofstream(elsewhere / "real.csv") << "old";
    for (const auto& [link, target] : c.links) fs::create_symlink(target, exports / link);

    writeFileAtomically(exports / "out.csv", "date,amount\n");

    EXPECT_EQ(read(tmp / c.written), "date,amount\n") << c.name;
    for (const auto& [link, target] : c.links) {
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(exports / link))) << c.name << " " << link;
      EXPECT_EQ(fs::read_symlink(exports / link), target) << c.name;
    }
    // No temporary file is left beside either end.
    for (const fs::path& folder : {exports, elsewhere}) {
      for (const std::string& name : names(folder)) {
        EXPECT_NE(name.front(), '.') << c.name << " left " << name;
      }
    }
  }
}

TEST(AtomicFile, RefusesLinksThatLeadNowhereWritable) {
  const fixtures::TempDir tmp;
  fs::create_symlink("missing-folder/out.csv", tmp / "dangling.csv");
  fs::create_symlink("loop-b", tmp / "loop-a");
  fs::create_symlink("loop-a", tmp / "loop-b");
  const struct {
    const char* link;
    const char* error;
  } cases[] = {
      {"dangling.csv", "whose folder does not exist"},
      {"loop-a", "the links loop"},
  };
  for (const auto& c : cases) {
    try {
      writeFileAtomically(tmp / c.link, "x");
      ADD_FAILURE() << c.link << " was written";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(names(tmp.path()), (std::vector<std::string>{"dangling.csv", "loop-a", "loop-b"}));
}

}  // namespace
}  // namespace kesto
