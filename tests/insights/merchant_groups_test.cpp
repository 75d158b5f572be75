/*
 * Checks that a merchant's group name drops trailing store numbers and ids, and that the group key
 * also ignores letter case.
 */
#include "insights/merchant_groups.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

TEST(MerchantGroupsTest, TrailingStoreNumbersAndIdsAreLeftOut) {
  // STORE or NO. goes only together with a number after it. The first word stays even when it is a
  // number, so "1234 5678" gives "1234" and no name is emptied.
  const std::pair<const char*, const char*> cases[] = {
      {"STARBUCKS #1234", "STARBUCKS"},
      {"STARBUCKS 5678", "STARBUCKS"},
      {"  Starbucks   #12  ", "Starbucks"},
      {"SHELL#4521", "SHELL"},
      {"TARGET STORE T0042", "TARGET"},
      {"WALGREENS NO. 0912", "WALGREENS"},
      {"CHEVRON 0091 00423", "CHEVRON"},
      {"TRADER JOE'S # 552", "TRADER JOE'S"},
      {"7-ELEVEN 35512", "7-ELEVEN"},
      // What is part of the name stays.
      {"PIZZA 3RD STREET", "PIZZA 3RD STREET"},
      {"BEST BUY STORE", "BEST BUY STORE"},
      {"CAFE 24H", "CAFE 24H"},
      {"76", "76"},
      {"1234 5678", "1234"},
      {"", ""},
  };
  for (const auto& [merchant, group] : cases) {
    EXPECT_EQ(merchantGroupName(merchant), group) << merchant;
  }
  EXPECT_EQ(merchantGroupKey("Starbucks #12"), merchantGroupKey("STARBUCKS 99"));
  EXPECT_NE(merchantGroupKey("STARBUCKS RESERVE"), merchantGroupKey("STARBUCKS"));
}

}  // namespace
}  // namespace kesto
