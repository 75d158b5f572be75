/*
 * Maps category rows to structs and back through SQL on the connection that the DatabaseService
 * hands out. The two list queries share one column list and one row reader, which must stay in
 * step. Functions that need several writes group them in Database::transaction; since that nests,
 * deleteCategory works both alone and as the last step of reassignAndDeleteCategory, where it
 * follows the two re-assignments.
 */
#include "storage/category_store.h"

#include "storage/json_fields.h"
#include "storage/update_builder.h"

namespace kesto {
namespace {

// categoryFromRow reads these by position, so a change of order or number here must be made there
// too. The `c.` prefix obliges a query to alias the table as c. The eight columns take indexes 0
// to 7, which is why the count in listCategoriesWithCounts is read at 8.
constexpr const char* kColumns =
    "c.id, c.name, c.color, c.icon, c.sort_order, c.is_default, c.parent_id, c.is_income";

Category categoryFromRow(const Row& row) {
  Category c;
  c.id = row.text(0);
  c.name = row.text(1);
  c.color = row.text(2);
  c.icon = row.text(3);
  c.sortOrder = row.integer(4);
  // Only a stored 1 counts as true; null reads as 0 and so gives false.
  c.isDefault = row.integer(5) == 1;
  c.parentId = row.optionalText(6);
  c.isIncome = row.integer(7) == 1;
  return c;
}

}  // namespace

Json CategoryWithCount::toJson() const {
  Json json = Category::toJson();
  json["transactionCount"] = transactionCount;
  return json;
}

CategoryUpdate CategoryUpdate::fromJson(const Json& json) {
  using namespace jsonfield;
  CategoryUpdate u;
  u.name = optionalText(json, "name");
  u.color = optionalText(json, "color");
  u.icon = optionalText(json, "icon");
  // Guarded by has() so that a missing key leaves the optional unset and updateCategory does not
  // touch the column.
  if (has(json, "isIncome")) u.isIncome = flag(json, "isIncome");
  return u;
}

std::vector<Category> listCategories(DatabaseService& service) {
  Database& db = service.getDatabase();
  std::vector<Category> out;
  db.each(std::string("SELECT ") + kColumns + " FROM categories c ORDER BY c.sort_order ASC", {},
          [&](const Row& row) { out.push_back(categoryFromRow(row)); });
  return out;
}

std::vector<CategoryWithCount> listCategoriesWithCounts(DatabaseService& service) {
  Database& db = service.getDatabase();
  std::vector<CategoryWithCount> out;
  // The transactions are grouped before the join, so each category meets at most one count row. A
  // category without transactions finds no match in the LEFT JOIN, and COALESCE turns its null
  // count into 0.
  db.each(
      std::string("SELECT ") + kColumns +
          ", COALESCE(n.count, 0) FROM categories c "
          "LEFT JOIN (SELECT category, COUNT(*) AS count FROM transactions GROUP BY category) n "
          "ON n.category = c.id ORDER BY c.sort_order ASC",
      {}, [&](const Row& row) {
        out.push_back(CategoryWithCount{categoryFromRow(row), row.integer(8)});
      });
  return out;
}

void insertCategory(DatabaseService& service, const Category& c) {
  Database& db = service.getDatabase();
  db.execute(
      "INSERT INTO categories (id, name, color, icon, sort_order, is_default, parent_id, "
      "is_income) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
      {c.id, c.name, c.color, c.icon, c.sortOrder, c.isDefault, c.parentId, c.isIncome});
}

void updateCategory(DatabaseService& service, const std::string& id, const CategoryUpdate& f) {
  Database& db = service.getDatabase();
  UpdateBuilder update("categories");
  if (f.name) update.set("name", *f.name);
  if (f.color) update.set("color", *f.color);
  if (f.icon) update.set("icon", *f.icon);
  if (f.isIncome) update.set("is_income", *f.isIncome);
  update.run(db, id);
}

void deleteCategory(DatabaseService& service, const std::string& id) {
  Database& db = service.getDatabase();
  db.transaction([&] {
    // Memberships go first so that none refers to the category when its row is deleted.
    db.execute("DELETE FROM category_group_members WHERE category_id = $1", {id});
    db.execute("DELETE FROM categories WHERE id = $1", {id});
  });
}

void reorderCategories(DatabaseService& service, const std::vector<std::string>& ids) {
  Database& db = service.getDatabase();
  db.transaction([&] {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // The list {"b", "a"} gives b the order 0 and a the order 1. A category left out may then
      // share a number with a listed one, and an id that matches no row changes nothing without
      // failing.
      db.execute("UPDATE categories SET sort_order = $1 WHERE id = $2",
                 {static_cast<int64_t>(i), ids[i]});
    }
  });
}

void reassignTransactionsCategory(DatabaseService& service, const Clock& clock,
                                  const std::string& fromId, const std::string& toId) {
  Database& db = service.getDatabase();
  db.execute("UPDATE transactions SET category = $1, updated_at = $2 WHERE category = $3",
             {toId, clock.nowIso(), fromId});
}

void reassignRulesCategory(DatabaseService& service, const std::string& fromId,
                           const std::string& toId) {
  Database& db = service.getDatabase();
  db.execute("UPDATE merchant_rules SET category_id = $1 WHERE category_id = $2", {toId, fromId});
}

void reassignAndDeleteCategory(DatabaseService& service, const Clock& clock,
                               const std::string& categoryId, const std::string& targetId) {
  Database& db = service.getDatabase();
  db.transaction([&] {
    // The rules have to move before the delete, which fails while a rule points to the category.
    // The transaction inside deleteCategory becomes a savepoint of this one, so its failure also
    // undoes the two re-assignments.
    reassignTransactionsCategory(service, clock, categoryId, targetId);
    reassignRulesCategory(service, categoryId, targetId);
    deleteCategory(service, categoryId);
  });
}

}  // namespace kesto
