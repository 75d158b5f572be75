/*
 * Stores category groups in two tables, one for the groups and one for their memberships.
 * `listGroups` reads both in a single query and rebuilds the member lists with `splitMembers`.
 * `insertGroup` and `setGroupMembers` share `insertMembers` to write the memberships.
 */
#include "storage/group_store.h"

#include <algorithm>

#include "storage/json_fields.h"

namespace kesto {
namespace {

// The comma-joined member list, split on commas with empty pieces dropped.
std::vector<std::string> splitMembers(std::string_view joined) {
  // Member ids must hold no comma. "a,,b" gives "a" and "b"; an empty text takes one pass and
  // gives an empty list.
  std::vector<std::string> ids;
  std::size_t start = 0;
  while (start <= joined.size()) {
    // `find` returns npos when no comma is left. Capping it at the size takes the last piece and
    // lets `start` pass the end; npos + 1 would wrap to 0 and the loop would never finish.
    const std::size_t comma = std::min(joined.find(',', start), joined.size());
    if (comma > start) ids.emplace_back(joined.substr(start, comma - start));
    start = comma + 1;
  }
  return ids;
}

// Opens no transaction itself: both callers wrap it in one, so a failing insert also undoes the
// earlier ones.
void insertMembers(Database& db, const std::string& groupId, const std::vector<std::string>& ids) {
  for (const std::string& categoryId : ids) {
    db.execute("INSERT INTO category_group_members (group_id, category_id) VALUES ($1, $2)",
               {groupId, categoryId});
  }
}

}  // namespace

Json CategoryGroup::toJson() const {
  return Json{{"id", id}, {"name", name}, {"sortOrder", sortOrder}, {"categoryIds", categoryIds}};
}

CategoryGroup CategoryGroup::fromJson(const Json& json) {
  using namespace jsonfield;
  return CategoryGroup{text(json, "id"), text(json, "name"), integer(json, "sortOrder"),
                       textList(json, "categoryIds")};
}

std::vector<CategoryGroup> listGroups(DatabaseService& service) {
  Database& db = service.getDatabase();
  std::vector<CategoryGroup> out;
  // The LEFT JOIN keeps groups without members, which an inner join would drop.
  db.each(
      "SELECT g.id, g.name, g.sort_order, GROUP_CONCAT(m.category_id) "
      "FROM category_groups g LEFT JOIN category_group_members m ON m.group_id = g.id "
      "GROUP BY g.id ORDER BY g.sort_order ASC",
      {}, [&](const Row& row) {
        out.push_back(
            CategoryGroup{row.text(0), row.text(1), row.integer(2), splitMembers(row.textView(3))});
      });
  return out;
}

void insertGroup(DatabaseService& service, const CategoryGroup& group) {
  Database& db = service.getDatabase();
  db.transaction([&] {
    db.execute("INSERT INTO category_groups (id, name, sort_order) VALUES ($1, $2, $3)",
               {group.id, group.name, group.sortOrder});
    insertMembers(db, group.id, group.categoryIds);
  });
}

void updateGroup(DatabaseService& service, const std::string& id,
                 const std::optional<std::string>& name) {
  Database& db = service.getDatabase();
  if (!name) return;
  db.execute("UPDATE category_groups SET name = $1 WHERE id = $2", {*name, id});
}

void setGroupMembers(DatabaseService& service, const std::string& id,
                     const std::vector<std::string>& categoryIds) {
  Database& db = service.getDatabase();
  db.transaction([&] {
    // With an empty list only this delete has an effect, leaving the group without members.
    db.execute("DELETE FROM category_group_members WHERE group_id = $1", {id});
    insertMembers(db, id, categoryIds);
  });
}

void deleteGroup(DatabaseService& service, const std::string& id) {
  Database& db = service.getDatabase();
  db.transaction([&] {
    // Memberships go first, so at no step does one point at a deleted group.
    db.execute("DELETE FROM category_group_members WHERE group_id = $1", {id});
    db.execute("DELETE FROM category_groups WHERE id = $1", {id});
  });
}

}  // namespace kesto
