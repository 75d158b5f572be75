#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "storage/database_service.h"

namespace kesto {

// A named set of categories, used to filter the transaction list.
struct CategoryGroup {
  std::string id;
  std::string name;
  int64_t sortOrder = 0;
  std::vector<std::string> categoryIds;

  Json toJson() const;
  static CategoryGroup fromJson(const Json& json);
};

// The store over `category_groups` and `category_group_members`. Every function starts with
// `getDatabase()` and passes a database failure on as kesto::Error. Writes of several
// statements run in one SQL transaction: a failure half-way leaves the data as it was.

// By sort order, each with its member ids (none: an empty list).
std::vector<CategoryGroup> listGroups(DatabaseService& service);
// The group row and one membership per member id, in list order.
void insertGroup(DatabaseService& service, const CategoryGroup& group);
// Writes the name when set; nothing else.
void updateGroup(DatabaseService& service, const std::string& id,
                 const std::optional<std::string>& name);
// Replaces all memberships of the group with the given ids.
void setGroupMembers(DatabaseService& service, const std::string& id,
                     const std::vector<std::string>& categoryIds);
// Deletes the memberships, then the group. Categories are not touched.
void deleteGroup(DatabaseService& service, const std::string& id);

}  // namespace kesto
