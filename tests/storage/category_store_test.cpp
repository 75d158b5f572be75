/*
 * Checks categories together with what refers to them: transactions, merchant rules, groups and
 * budget goals. The fixture swaps the default categories for a, b and c, and each test adds the
 * referring rows it needs, calls the stores and reads the result back. Much of it concerns changes
 * that are refused halfway, which must leave categories, members, rules and transactions as they
 * were.
 */
#include "storage/category_store.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "storage/group_store.h"
#include "storage/rule_store.h"
#include "tests/storage/store_fixture.h"

namespace kesto {
namespace {

class CategoryStoreTest : public fixtures::StoreTest {
 protected:
  void SetUp() override {
    // The base setup has to come first, since the statements below already use its database and
    // service.
    StoreTest::SetUp();
    // A small table of our own instead of the nineteen defaults.
    db().execute("DELETE FROM categories");
    // The sort order is worked out from the letter: a gets 0, b gets 1 and c gets 2, so the
    // initial list order is known.
    for (const char* id : {"a", "b", "c"}) {
      insertCategory(
          service,
          Category{id, std::string("Cat ") + id, "#111111", "tag", id[0] - 'a', false, {}, false});
    }
  }
  // Every rule made here has the pattern "SHOP", so tests can tell whether an update touched the
  // pattern.
  MerchantRule rule(std::string id, std::string categoryId, std::string createdAt) {
    return MerchantRule{std::move(id), "SHOP", std::move(categoryId),
                        false,         {},     std::move(createdAt)};
  }
  // Keeps the order of listCategories, so comparing the result checks the sorting as well as which
  // categories exist.
  std::vector<std::string> categoryIds() {
    std::vector<std::string> ids;
    for (const auto& c : listCategories(service)) ids.push_back(c.id);
    return ids;
  }
  std::vector<std::string> membersOf(const std::string& groupId) {
    for (const auto& g : listGroups(service)) {
      if (g.id == groupId) return g.categoryIds;
    }
    // An unknown group is reported as a failure, because the empty list returned after it would
    // otherwise pass for a group without members.
    ADD_FAILURE() << "no group " << groupId;
    return {};
  }
};

TEST_F(CategoryStoreTest, CountsEveryTransactionOfACategoryAndNoneOfUnknownIds) {
  insertTransaction(service, makeTransaction("t1", "2026-01-01", -1, "a"));
  insertTransaction(service, makeTransaction("t2", "2026-01-02", -1, "a"));
  insertTransaction(service, makeTransaction("t3", "2026-01-03", -1, "nobody"));
  // The split adds p1 in category "a" and leaves t2 in place, and both are counted: t1, t2 and p1
  // make 3. The transaction under "nobody" is stored but adds no category to the list.
  splitTransaction(service, clock, "t2", {makeTransaction("p1", "2026-01-02", -1, "a")});
  std::vector<std::pair<std::string, int64_t>> counts;
  for (const auto& c : listCategoriesWithCounts(service)) {
    counts.emplace_back(c.id, c.transactionCount);
  }
  EXPECT_EQ(counts, (std::vector<std::pair<std::string, int64_t>>{{"a", 3}, {"b", 0}, {"c", 0}}));
  EXPECT_EQ(listCategoriesWithCounts(service)[0].toJson()["transactionCount"], 3);
}

TEST_F(CategoryStoreTest, ReordersAndUpdatesOnlyWhatItIsGiven) {
  // Positions come from the list given: b takes 0 and a takes 1. With c still at 2 there is no
  // tie, so the expected order is certain.
  reorderCategories(service, {"b", "a"});
  EXPECT_EQ(categoryIds(), (std::vector<std::string>{"b", "a", "c"}));  // c keeps 2

  // A null icon means "not given" and keeps "tag"; it does not clear the field.
  updateCategory(
      service, "b",
      CategoryUpdate::fromJson(Json{{"name", "Bee"}, {"icon", nullptr}, {"isIncome", true}}));
  // An update with no fields at all must be accepted and change nothing, so the values checked
  // below are those of the first update.
  updateCategory(service, "b", CategoryUpdate{});
  const Category b = listCategories(service)[0];
  EXPECT_EQ(b.name, "Bee");
  EXPECT_EQ(b.icon, "tag");
  EXPECT_TRUE(b.isIncome);
  EXPECT_EQ(b.sortOrder, 0);
}

TEST_F(CategoryStoreTest, RuleUpdatesAndOverridesReadBackAsStored) {
  insertRule(service, rule("old", "a", "2026-01-01T00:00:00.000Z"));
  insertRule(service, rule("new", "b", "2026-02-01T00:00:00.000Z"));
  // The number 2 stands for RecurringOverride::Never, as the first case below reads back.
  updateRule(service, "old", RuleUpdate::fromJson(Json{{"recurringOverride", 2}}));
  struct Case {
    const char* what;
    Json update;
    std::optional<RecurringOverride> override;
    std::string category;
  } cases[] = {
      {"nothing given", Json::object(), RecurringOverride::Never, "a"},
      {"override cleared", Json{{"recurringOverride", nullptr}}, std::nullopt, "a"},
      {"pattern null kept", Json{{"pattern", nullptr}, {"categoryId", "c"}}, std::nullopt, "c"},
  };
  // The cases run in order on the same rule, each starting from what the one before left. They
  // separate a missing key from a null: a missing override is kept and a null one cleared, whereas
  // a null pattern is ignored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    updateRule(service, "old", RuleUpdate::fromJson(c.update));
    const auto rules = listRules(service);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].id, "new");  // newest first
    EXPECT_EQ(rules[1].recurringOverride, c.override);
    EXPECT_EQ(rules[1].categoryId, c.category);
    EXPECT_EQ(rules[1].pattern, "SHOP");
  }
  // An unknown number is refused when it arrives as an update, before any rule is touched.
  EXPECT_THROW(RuleUpdate::fromJson(Json{{"recurringOverride", 3}}), Error);

  db().execute("UPDATE merchant_rules SET recurring_override = 3");  // written elsewhere
  // The same number already in the table reads as no override and does not throw, so one odd row
  // cannot block the whole list of rules.
  for (const auto& r : listRules(service)) EXPECT_EQ(r.recurringOverride, std::nullopt);
  deleteRule(service, "new");
  EXPECT_EQ(listRules(service).size(), 1u);
}

TEST_F(CategoryStoreTest, GroupsReadTheirMembersAndAnEmptyGroupReadsEmpty) {
  // g2 is inserted first but has the higher sort order, so finding g1 at the front shows that the
  // order comes from that field and not from insertion.
  insertGroup(service, CategoryGroup{"g2", "Second", 1, {"a"}});
  insertGroup(service, CategoryGroup{"g1", "First", 0, {"b", "c"}});
  auto groups = listGroups(service);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].id, "g1");
  auto members = groups[0].categoryIds;
  // Sorted before comparing, so the test does not depend on the order in which members are read.
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<std::string>{"b", "c"}));

  // Each call replaces the whole member list, so an empty list clears the group without deleting
  // it.
  setGroupMembers(service, "g1", {});
  EXPECT_TRUE(membersOf("g1").empty());
  setGroupMembers(service, "g1", {"c"});
  EXPECT_EQ(membersOf("g1"), std::vector<std::string>{"c"});
  // Without a name the call must succeed and do nothing; the next call gives the new name.
  updateGroup(service, "g1", std::nullopt);
  updateGroup(service, "g1", std::string("Renamed"));
  EXPECT_EQ(listGroups(service)[0].name, "Renamed");

  // A member that names no category: the group is not stored at all.
  EXPECT_THROW(insertGroup(service, CategoryGroup{"g3", "Bad", 2, {"a", "ghost"}}), Error);
  EXPECT_EQ(listGroups(service).size(), 2u);
  // The replaced members stay when the new list is refused.
  EXPECT_THROW(setGroupMembers(service, "g1", {"b", "ghost"}), Error);
  EXPECT_EQ(membersOf("g1"), std::vector<std::string>{"c"});

  deleteGroup(service, "g2");
  EXPECT_EQ(listGroups(service).size(), 1u);
  // Counted in the table itself, because member rows left behind by a deleted group would not
  // appear in listGroups.
  EXPECT_EQ(count("SELECT COUNT(*) FROM category_group_members WHERE group_id = 'g2'"), 0);
}

TEST_F(CategoryStoreTest, DeletingACategoryThatARuleNamesChangesNothing) {
  insertRule(service, rule("r1", "a", "2026-01-01T00:00:00.000Z"));
  insertGroup(service, CategoryGroup{"g1", "G", 0, {"a", "b"}});
  // The rule r1 still names "a", so the delete is refused. The group membership is checked
  // afterwards because it must not be lost to a delete that failed.
  EXPECT_THROW(deleteCategory(service, "a"), Error);
  EXPECT_EQ(categoryIds(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(membersOf("g1").size(), 2u);  // memberships kept

  // No rule names "c", so the same call goes through.
  deleteCategory(service, "c");
  EXPECT_EQ(categoryIds(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(CategoryStoreTest, ReassignAndDeleteMovesEverythingOrNothing) {
  insertTransaction(service, makeTransaction("t1", "2026-01-01", -1, "a"));
  insertTransaction(service, makeTransaction("t2", "2026-01-01", -1, "b"));
  insertRule(service, rule("r1", "a", "2026-01-01T00:00:00.000Z"));
  insertGroup(service, CategoryGroup{"g1", "G", 0, {"a", "b"}});

  // A budget goal still points to "a": the delete fails and the moves are undone.
  db().execute(
      "INSERT INTO budget_goals (id, category_id, monthly_limit, created_at, updated_at) "
      "VALUES ('bg', 'a', 100, 'x', 'x')");
  EXPECT_THROW(reassignAndDeleteCategory(service, clock, "a", "b"), Error);
  // t1 must be back in "a", while t2 was in "b" from the start. Rules and memberships are checked
  // next, as the undo has to cover all three kinds of move.
  for (const auto& t : listTransactions(service)) {
    EXPECT_EQ(t.category, t.id == "t1" ? "a" : "b");
  }
  EXPECT_EQ(listRules(service)[0].categoryId, "a");
  EXPECT_EQ(membersOf("g1").size(), 2u);

  // Removing the goal takes away the only obstacle, so the identical call now succeeds.
  db().execute("DELETE FROM budget_goals");
  reassignAndDeleteCategory(service, clock, "a", "b");
  for (const auto& t : listTransactions(service)) EXPECT_EQ(t.category, "b");
  const auto moved = listTransactions(service);
  // Both transactions have the same date, so t1 is looked up by id and not by position. A moved
  // transaction gets the clock's time as its update time.
  const auto& t1 = moved[0].id == "t1" ? moved[0] : moved[1];
  EXPECT_EQ(t1.updatedAt, "2026-03-15T12:00:00.000Z");
  EXPECT_EQ(listRules(service)[0].categoryId, "b");
  // The group held both "a" and "b", so moving "a" to "b" meets a membership that already exists.
  // It must end up with "b" once and without an error.
  EXPECT_EQ(membersOf("g1"), std::vector<std::string>{"b"});
  EXPECT_EQ(categoryIds(), (std::vector<std::string>{"b", "c"}));
}

}  // namespace
}  // namespace kesto
