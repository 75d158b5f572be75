/*
 * Runs the removal of stored statement copies on a real temporary folder and checks which names
 * remain. SetUp fills the folder with copies named by statement id, an unfinished write, a stray
 * file, a link and a subfolder. Each test then calls a removal function and compares the result of
 * left() with the expected set.
 */
#include "storage/statement_copies.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

class StatementCopies : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder / "inner_folder");
    for (const char* name : {"id-1_march.pdf", "id-1_march (2).pdf", "id-2_april.pdf",
                             "id-3_may_june.pdf", ".id-2_april.pdf.Ab12Cd", "stray.pdf"}) {
      std::ofstream(folder / name) << "%PDF";
    }
    // The link may be made before its target exists; the next line writes the target, outside the
    // folder.
    fs::create_symlink(tmp.path() / "outside.pdf", folder / "id-4_link.pdf");
    std::ofstream(tmp.path() / "outside.pdf") << "the user's own file";
  }
  std::set<std::string> left() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Must stay first: data and folder are initialised from it in declaration order.
  fixtures::TempDir tmp;
  fs::path data = tmp.path() / "data";
  fs::path folder = statementCopiesFolder(data);
};

TEST_F(StatementCopies, AStatementsCopiesGoWithItAndNothingElse) {
  // id-1 has two copies and both go; an id without copies is no error.
  removeStatementCopies(data, {"id-1", "id-4", "unknown"});
  EXPECT_EQ(left(), (std::set<std::string>{"id-2_april.pdf", "id-3_may_june.pdf",
                                           ".id-2_april.pdf.Ab12Cd", "stray.pdf", "inner_folder"}));
  EXPECT_TRUE(fs::exists(tmp.path() / "outside.pdf")) << "a link goes, never what it points to";
}

TEST_F(StatementCopies, StartKeepsOnlyTheCopiesOfStoredStatements) {
  removeStatementCopiesExcept(data, {"id-3", "id-2"});
  EXPECT_EQ(left(), (std::set<std::string>{"id-2_april.pdf", "id-3_may_june.pdf", "inner_folder"}))
      << "the unfinished write, the stray file and the copies of gone statements go";
  removeStatementCopiesExcept(data, {});
  EXPECT_EQ(left(), (std::set<std::string>{"inner_folder"}));

  // Without a folder there is nothing to do, and nothing to say.
  removeStatementCopiesExcept(tmp.path() / "missing", {});
  removeStatementCopies(tmp.path() / "missing", {"id-1"});
}

}  // namespace
}  // namespace kesto
