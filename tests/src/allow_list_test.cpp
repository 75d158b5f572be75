/*
 * Checks which paths an AllowList lets through: those below its data directory and those handed to
 * addDropped. The first test also reads through LinuxFiles, which is built on the list and throws
 * Error for a refused path. Each test has its own temporary directory.
 */
#include "src/allow_list.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/error.h"
#include "src/linux_files.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

void touch(const std::filesystem::path& p, const std::string& text = "x") {
  std::ofstream(p) << text;
}

TEST(AllowList, DroppedFileIsReadableButItsNeighboursAreNot) {
  fixtures::TempDir tmp;
  const auto data = tmp / "data";
  const auto outside = tmp / "outside";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(outside);
  touch(outside / "statement.pdf", "pdf bytes");
  touch(outside / "other.pdf");

  AllowList list(data);
  LinuxFiles files(list);
  // Admits this one file, not its directory.
  list.addDropped({(outside / "statement.pdf").string()});
  EXPECT_EQ(files.readFile((outside / "statement.pdf").string()), "pdf bytes");
  EXPECT_THROW(files.readFile((outside / "other.pdf").string()), Error);
  EXPECT_THROW(files.readFile((outside / "sub/../other.pdf").string()), Error);
  EXPECT_THROW(files.stat((outside / "other.pdf").string()), Error);

  // Everything below the data directory is allowed, but not a way out of it.
  touch(data / "kesto.db");
  EXPECT_TRUE(list.allows((data / "kesto.db").string()));
  EXPECT_TRUE(list.allows((data / "statements/new.pdf").string()));
  EXPECT_FALSE(list.allows((data / "../outside/other.pdf").string()));
  // Begins with the same characters as the data directory, so comparing plain text prefixes would
  // let it in.
  EXPECT_FALSE(list.allows(data.string() + "-evil/file"));
  // The link lies below the data directory but leads out of it, and where it leads decides.
  std::filesystem::create_directory_symlink(outside, data / "link");
  EXPECT_FALSE(list.allows((data / "link/other.pdf").string()));
}

TEST(AllowList, SeveralDropsAddEveryUsablePathAndBothFormsOfALink) {
  fixtures::TempDir tmp;
  touch(tmp / "a.pdf");
  touch(tmp / "real.pdf");
  std::filesystem::create_symlink(tmp / "real.pdf", tmp / "link.pdf");

  AllowList list(tmp / "data");
  // The length 8 keeps the zero byte and what follows it in the string. Unusable entries must not
  // stop the later ones: link.pdf comes last and is still added.
  list.addDropped({(tmp / "a.pdf").string(), std::string("bad\0path", 8), "relative.pdf",
                   (tmp / "missing.pdf").string(), (tmp / "link.pdf").string()});
  EXPECT_TRUE(list.allows((tmp / "a.pdf").string()));
  EXPECT_TRUE(list.allows((tmp / "missing.pdf").string()));  // added as given, unresolved
  EXPECT_TRUE(list.allows((tmp / "link.pdf").string()));
  EXPECT_TRUE(list.allows(std::filesystem::canonical(tmp / "real.pdf").string()));
  EXPECT_FALSE(list.allows("relative.pdf"));
}

}  // namespace
}  // namespace kesto
