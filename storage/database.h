#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "common/json.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kesto {

// One value bound to a `$n` parameter: null, a 64-bit integer, a real or a text. Booleans
// bind as 0 and 1; an empty optional binds as null.
class SqlValue {
 public:
  using Variant = std::variant<std::nullptr_t, int64_t, double, std::string>;

  SqlValue() = default;
  SqlValue(std::nullptr_t) {}
  SqlValue(bool value) : value_(int64_t{value ? 1 : 0}) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) SqlValue(T value) : value_(static_cast<int64_t>(value)) {}
  template <std::floating_point T>
  SqlValue(T value) : value_(static_cast<double>(value)) {}
  SqlValue(std::string value) : value_(std::move(value)) {}
  SqlValue(std::string_view value) : value_(std::string(value)) {}
  SqlValue(const char* value) : value_(std::string(value)) {}
  template <typename T>
  SqlValue(const std::optional<T>& value) {
    if (value) *this = SqlValue(*value);
  }

  const Variant& get() const { return value_; }
  bool isNull() const { return std::holds_alternative<std::nullptr_t>(value_); }

  bool operator==(const SqlValue&) const = default;

 private:
  Variant value_ = nullptr;
};

using SqlParams = std::vector<SqlValue>;

struct ExecResult {
  int64_t rowsAffected = 0;
  int64_t lastInsertId = 0;
};

// One result row during Database::each; valid only inside the callback.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}
  int columnCount() const;
  std::string columnName(int i) const;
  bool isNull(int i) const;
  int64_t integer(int i) const;
  double real(int i) const;
  // An empty text for null.
  std::string text(int i) const;
  // Points into SQLite's buffer: valid until the callback returns.
  std::string_view textView(int i) const;
  std::optional<std::string> optionalText(int i) const;
  std::optional<double> optionalReal(int i) const;
  // The value as JSON: text, number, null (a blob becomes a list of byte values).
  Json json(int i) const;

 private:
  sqlite3_stmt* stmt_;
};

// One SQLite connection. SQL names its values `$1`, `$2`, …; the values come as a list in
// that order and are always bound, never spliced into the text. Not thread-safe: one
// thread (the app thread) uses a connection at a time. Every failure throws kesto::Error
// with SQLite's message.
class Database {
 public:
  enum class Access {
    ReadWrite,  // creates the file when missing
    // Reads only, takes no locks and writes nothing beside the file: for files that came
    // from elsewhere and are checked before use.
    ReadOnlyImmutable,
  };

  // Opens the file with foreign keys switched on. Every connection runs in SQLite's defensive
  // mode and does not trust functions named in the file's schema, so that a file written
  // elsewhere cannot change its own schema or run code through a view, trigger or index.
  explicit Database(const std::filesystem::path& file, Access access = Access::ReadWrite);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  ExecResult execute(std::string_view sql, const SqlParams& params = {});
  // Rows as JSON objects keyed by column name: text, number or null.
  std::vector<Json> select(std::string_view sql, const SqlParams& params = {});
  // Streams typed rows to `onRow`; for large reads.
  void each(std::string_view sql, const SqlParams& params,
            const std::function<void(const Row&)>& onRow);
  // The first column of the first row, or nothing when there is no row.
  std::optional<int64_t> selectInteger(std::string_view sql, const SqlParams& params = {});

  // Runs `body` inside one transaction: committed when it returns, rolled back when it
  // throws (the exception is rethrown). Nested calls become savepoints.
  void transaction(const std::function<void()>& body);

  const std::filesystem::path& path() const { return path_; }
  sqlite3* handle() const { return db_; }

 private:
  class Lease;

  Lease acquire(std::string_view sql);
  void release(sqlite3_stmt* stmt, bool cached);
  void bind(sqlite3_stmt* stmt, const SqlParams& params);
  [[noreturn]] void fail() const;
  void executeFixed(const char* sql);

  std::filesystem::path path_;
  sqlite3* db_ = nullptr;
  struct CachedStatement {
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt;
    bool inUse = false;
  };
  std::unordered_map<std::string, CachedStatement> cache_;
  int transactionDepth_ = 0;
};

}  // namespace kesto
