#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/database.h"

namespace kesto {

// How a column is read: as text or a number; the optional kinds also note a null.
enum class ColumnKind { Text, OptionalText, Integer, Real, OptionalReal };

// Rows of a query copied out of SQLite, a few thousand at a time.
class RowBatch {
 public:
  RowBatch(std::vector<ColumnKind> kinds, std::size_t rows);

  std::size_t size() const { return rows_; }
  void append(const Row& row);
  // Empties the batch, keeping its memory for the next rows.
  void clear();

  // Row `r`'s column `c`, read as its kind says.
  bool isNull(std::size_t r, int c) const { return cell(r, c).isNull; }
  std::string_view text(std::size_t r, int c) const {
    const Cell& x = cell(r, c);
    return {bytes_.data() + x.offset, x.length};
  }
  int64_t integer(std::size_t r, int c) const { return cell(r, c).integer; }
  double real(std::size_t r, int c) const { return cell(r, c).real; }
  std::optional<double> optionalReal(std::size_t r, int c) const {
    const Cell& x = cell(r, c);
    return x.isNull ? std::nullopt : std::optional<double>(x.real);
  }

 private:
  struct Cell {
    int64_t integer = 0;
    double real = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
    bool isNull = false;
  };
  const Cell& cell(std::size_t r, int c) const {
    return cells_[r * kinds_.size() + static_cast<std::size_t>(c)];
  }

  std::vector<ColumnKind> kinds_;
  std::vector<Cell> cells_;
  std::string bytes_;
  std::size_t rows_ = 0;
};

// Steps the query on a second thread and hands its rows to `use` in batches on this one, so
// that reading from SQLite and using the rows overlap. This thread must not touch the
// connection until the call returns (it is busy taking the batches). A failure on either
// side stops both and is thrown here.
void readInBatches(Database& db, std::string_view sql, const std::vector<ColumnKind>& kinds,
                   const std::function<void(const RowBatch&)>& use);

}  // namespace kesto
