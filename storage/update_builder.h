#pragma once

#include <string>

#include "storage/database.h"

namespace kesto {

// Builds one partial "UPDATE <table> SET … WHERE id = $n": the columns come from the store's
// own fixed names, every value is a parameter numbered in the order it was added, the id last.
class UpdateBuilder {
 public:
  explicit UpdateBuilder(const char* table) : table_(table) {}
  void set(const char* column, SqlValue value);
  bool empty() const { return params_.empty(); }
  // Runs the UPDATE for the row with this id; does nothing when no column was set.
  void run(Database& db, const std::string& id);

 private:
  const char* table_;
  std::string sets_;
  SqlParams params_;
};

}  // namespace kesto
