#include "storage/update_builder.h"

namespace kesto {

void UpdateBuilder::set(const char* column, SqlValue value) {
  params_.push_back(std::move(value));
  if (!sets_.empty()) sets_ += ", ";
  sets_ += std::string(column) + " = $" + std::to_string(params_.size());
}

void UpdateBuilder::run(Database& db, const std::string& id) {
  if (params_.empty()) return;
  SqlParams params = params_;
  params.push_back(id);
  db.execute(std::string("UPDATE ") + table_ + " SET " + sets_ + " WHERE id = $" +
                 std::to_string(params.size()),
             params);
}

}  // namespace kesto
