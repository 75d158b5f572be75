#include "src/linux_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kesto {
namespace {

using Args = std::vector<std::string>;

// A restart must not hand the new process the files the first start was opened with.
TEST(RestartArguments, KeepTheProgramAndItsOptionsButNotTheFilesOfTheFirstStart) {
  const struct {
    Args given;
    Args kept;
  } cases[] = {
      {{"/usr/bin/kesto"}, {"/usr/bin/kesto"}},
      {{"kesto", "statement.pdf"}, {"kesto"}},
      {{"kesto", "/home/a/March.pdf", "April.pdf"}, {"kesto"}},
      {{"kesto", "--verbose", "statement.pdf", "-x"}, {"kesto", "--verbose", "-x"}},
      {{"kesto", "", "a.pdf"}, {"kesto"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(restartArguments(c.given), c.kept) << testing::PrintToString(c.given);
  }
}

}  // namespace
}  // namespace kesto
