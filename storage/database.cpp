/*
 * Wraps one SQLite connection. A call takes a prepared statement from the cache through a Lease,
 * binds its values by name, steps it and hands it back when the Lease is destroyed, also when an
 * exception passes through. select and selectInteger are built on each, which shows the
 * statement's current row through Row. Transactions nest by depth counter, and errors leave as
 * kesto::Error carrying SQLite's message.
 */
#include "storage/database.h"

#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <utility>

#include "common/error.h"
#include "common/log.h"

namespace kesto {
namespace {

constexpr int kBusyTimeoutMs = 5000;
// Not a hard limit: on reaching it acquire drops the idle statements, while those in use stay.
constexpr std::size_t kMaxCachedStatements = 64;

// Accepts what may follow the first statement: "SELECT 1; " leaves only a space and passes, while
// "SELECT 1; SELECT 2" leaves a second statement and does not. A comment after the semicolon is
// refused as well.
bool isBlankTail(const char* tail) {
  for (; tail && *tail; ++tail) {
    const char c = *tail;
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ';') return false;
  }
  return true;
}

// "$3" -> 2; anything but "$" followed by a positive number -> nothing.
std::optional<std::size_t> positionalIndex(const char* name) {
  if (!name || name[0] != '$' || name[1] == '\0') return std::nullopt;
  std::string_view digits(name + 1);
  std::size_t number = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The end check rejects "$3x", where parsing stops at the x. Zero is refused because number - 1
  // would wrap around to a huge index.
  if (ec != std::errc() || end != digits.data() + digits.size() || number == 0) {
    return std::nullopt;
  }
  return number - 1;
}

// A URI naming the file, so that the open can be marked immutable: SQLite then neither locks
// nor creates journal files beside it.
std::string immutableUri(const std::filesystem::path& file) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const unsigned char c : std::filesystem::absolute(file).string()) {
    // Characters such as '?', '#' and '%' have a meaning in a URI and would change which file is
    // opened, so other bytes are written as two hex digits: a space, 0x20, becomes "%20". The loop
    // variable is unsigned because isalnum must not get a negative value.
    if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xf];
    }
  }
  return uri + "?immutable=1";
}

Json columnJson(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
      return Json(static_cast<int64_t>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
      return Json(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
      // The text is fetched before its size, since fetching may convert the value and the size
      // then refers to the converted form. Passing the length keeps text with embedded zero bytes
      // whole.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      return Json(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
      const int size = sqlite3_column_bytes(stmt, i);
      Json out = Json::array();
      for (int b = 0; b < size; ++b) out.push_back(bytes[b]);
      return out;
    }
    default:
      return Json(nullptr);
  }
}

}  // namespace

// ---- Row ----

int Row::columnCount() const {
  return sqlite3_column_count(stmt_);
}

std::string Row::columnName(int i) const {
  const char* name = sqlite3_column_name(stmt_, i);
  return name ? name : "";
}

bool Row::isNull(int i) const {
  return sqlite3_column_type(stmt_, i) == SQLITE_NULL;
}

int64_t Row::integer(int i) const {
  // SQLite converts here instead of failing: null gives 0, so a caller that must tell the two
  // apart asks isNull first.
  return sqlite3_column_int64(stmt_, i);
}

double Row::real(int i) const {
  return sqlite3_column_double(stmt_, i);
}

std::string_view Row::textView(int i) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  // SQLite returns a null pointer for a null value, which becomes an empty view.
  if (!text) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))};
}

std::string Row::text(int i) const {
  return std::string(textView(i));
}

std::optional<std::string> Row::optionalText(int i) const {
  if (isNull(i)) return std::nullopt;
  return text(i);
}

Json Row::json(int i) const {
  return columnJson(stmt_, i);
}

std::optional<double> Row::optionalReal(int i) const {
  if (isNull(i)) return std::nullopt;
  return real(i);
}

// ---- Database ----

// A statement borrowed for one call: from the cache when it is free, else prepared for
// this call alone (a callback of `each` may run the same SQL again). Reset on return.
class Database::Lease {
 public:
  Lease(Database& db, sqlite3_stmt* stmt, bool cached) : db_(db), stmt_(stmt), cached_(cached) {}
  ~Lease() { db_.release(stmt_, cached_); }
  // A copy would release the same statement twice. acquire can still return a Lease by value
  // because the object is built directly in the caller's variable.
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  Database& db_;
  sqlite3_stmt* stmt_;
  bool cached_;
};

Database::Database(const std::filesystem::path& file, Access access) : path_(file) {
  sqlite3* db = nullptr;
  // One thread uses a connection at a time, so SQLite's own per-call locking only costs time
  // (a fifth of a full table read).
  const bool readOnly = access == Access::ReadOnlyImmutable;
  const std::string name = readOnly ? immutableUri(file) : file.string();
  const int flags = SQLITE_OPEN_NOMUTEX | (readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI
                                                    : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle that holds the message and needs closing; it is
    // null when there was no memory for one. The message is copied before the close frees it.
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw Error(message);
  }
  db_ = db;
  // The destructor does not run when a constructor throws, so the connection has to be closed
  // here.
  try {
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db_, 1);
    if (sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK) fail();
    executeFixed("PRAGMA trusted_schema = OFF");
    executeFixed("PRAGMA foreign_keys = ON");
    // Opening reads nothing yet; reading the schema now turns a file that is not a
    // database into an opening failure instead of a failure of some later statement.
    executeFixed("SELECT COUNT(*) FROM sqlite_master");
  } catch (...) {
    sqlite3_close_v2(db_);
    throw;
  }
}

Database::~Database() {
  cache_.clear();  // statements must be finalized before the connection closes
  sqlite3_close_v2(db_);
}

void Database::fail() const {
  throw Error(sqlite3_errmsg(db_));
}

// Runs text without parameters through sqlite3_exec, past the statement cache. Unlike execute it
// accepts several statements at once, which the savepoint rollback in transaction relies on.
void Database::executeFixed(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw Error(text);
  }
}

// Hands out the cached statement if it is idle, otherwise prepares the text. The new statement
// enters the cache unless the same text is already there and busy.
Database::Lease Database::acquire(std::string_view sql) {
  std::string key(sql);
  if (auto it = cache_.find(key); it != cache_.end() && !it->second.inUse) {
    it->second.inUse = true;
    return Lease(*this, it->second.stmt.get(), true);
  }

  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db_, key.c_str(), static_cast<int>(key.size()), &raw, &tail) !=
      SQLITE_OK) {
    fail();
  }
  // Owned from here on, so the throws below finalize the statement.
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
  if (!stmt) throw Error("The SQL text holds no statement");
  if (!isBlankTail(tail)) throw Error("The SQL text must hold exactly one statement");

  if (cache_.contains(key)) return Lease(*this, stmt.release(), false);  // cached copy busy
  if (cache_.size() >= kMaxCachedStatements) {
    // A statement in use must survive this, because its Lease holds the bare pointer.
    std::erase_if(cache_, [](const auto& entry) { return !entry.second.inUse; });
  }
  auto& entry =
      cache_.emplace(std::move(key), CachedStatement{std::move(stmt), true}).first->second;
  return Lease(*this, entry.stmt.get(), true);
}

void Database::release(sqlite3_stmt* stmt, bool cached) {
  if (!cached) {
    sqlite3_finalize(stmt);
    return;
  }
  // The reset ends the statement's run, so a read stopped by an exception does not stay open. Its
  // result only repeats the error of the last step, which the caller has already handled.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  for (auto& [sql, entry] : cache_) {
    if (entry.stmt.get() == stmt) {
      entry.inUse = false;
      return;
    }
  }
}

void Database::bind(sqlite3_stmt* stmt, const SqlParams& params) {
  const int count = sqlite3_bind_parameter_count(stmt);
  // SQLite numbers parameters by first appearance, while the name picks the value. In "SET a = $2
  // WHERE b = $1" the parameter i = 1 is named "$2" and gets params[1]. A name used twice is one
  // parameter, bound once.
  for (int i = 1; i <= count; ++i) {
    const char* name = sqlite3_bind_parameter_name(stmt, i);
    const auto index = positionalIndex(name);
    if (!index) {
      throw Error(std::string("SQL values must be named $1, $2, …; found ") + (name ? name : "?"));
    }
    // Too few values is an error; surplus ones are ignored.
    if (*index >= params.size()) {
      throw Error(std::string("No value given for SQL parameter ") + name);
    }
    int rc = SQLITE_OK;
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            rc = sqlite3_bind_null(stmt, i);
          } else if constexpr (std::is_same_v<T, int64_t>) {
            rc = sqlite3_bind_int64(stmt, i, value);
          } else if constexpr (std::is_same_v<T, double>) {
            rc = sqlite3_bind_double(stmt, i, value);
          } else {
            // The values outlive the statement's use: bindings are cleared on release.
            rc = sqlite3_bind_text64(stmt, i, value.data(), value.size(), SQLITE_STATIC,
                                     SQLITE_UTF8);
          }
        },
        params[*index].get());
    if (rc != SQLITE_OK) fail();
  }
}

ExecResult Database::execute(std::string_view sql, const SqlParams& params) {
  Lease lease = acquire(sql);
  bind(lease.get(), params);
  const int64_t totalBefore = sqlite3_total_changes64(db_);
  int rc;
  // Rows that the statement returns are discarded, but it has to be stepped to its end to
  // complete.
  while ((rc = sqlite3_step(lease.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) fail();
  ExecResult result;
  // sqlite3_changes keeps the count of the last data change, also across DDL statements.
  if (sqlite3_total_changes64(db_) != totalBefore) result.rowsAffected = sqlite3_changes64(db_);
  // This belongs to the connection, not to the statement: after an UPDATE it still names the row
  // of an earlier insert.
  result.lastInsertId = sqlite3_last_insert_rowid(db_);
  return result;
}

void Database::each(std::string_view sql, const SqlParams& params,
                    const std::function<void(const Row&)>& onRow) {
  Lease lease = acquire(sql);
  bind(lease.get(), params);
  // One Row serves the whole loop, since it reads whatever row the statement currently stands on.
  // This is why a callback must not keep it.
  const Row row(lease.get());
  int rc;
  while ((rc = sqlite3_step(lease.get())) == SQLITE_ROW) onRow(row);
  if (rc != SQLITE_DONE) fail();
}

std::vector<Json> Database::select(std::string_view sql, const SqlParams& params) {
  std::vector<Json> rows;
  std::vector<std::string> names;
  each(sql, params, [&](const Row& row) {
    const int columns = row.columnCount();
    // Names are read once, at the first row. Columns with the same name share one key and the last
    // one wins, so such a query needs aliases.
    if (names.empty()) {
      for (int i = 0; i < columns; ++i) names.push_back(row.columnName(i));
    }
    Json object = Json::object();
    for (int i = 0; i < columns; ++i) object[names[i]] = row.json(i);
    rows.push_back(std::move(object));
  });
  return rows;
}

std::optional<int64_t> Database::selectInteger(std::string_view sql, const SqlParams& params) {
  std::optional<int64_t> value;
  each(sql, params, [&](const Row& row) {
    // The rows are read to the end and the first value that is not null is kept. A lone null, as
    // from MAX over an empty table, therefore gives nothing.
    if (!value && row.columnCount() > 0 && !row.isNull(0)) value = row.integer(0);
  });
  return value;
}

void Database::transaction(const std::function<void()>& body) {
  const bool outermost = transactionDepth_ == 0;
  const std::string savepoint = "kesto_tx_" + std::to_string(transactionDepth_);
  // BEGIN IMMEDIATE takes the write lock at once, so waiting for another writer happens here,
  // under the busy timeout, and not halfway through the body. At depth 1 the statement is
  // "SAVEPOINT kesto_tx_1".
  executeFixed(outermost ? "BEGIN IMMEDIATE" : ("SAVEPOINT " + savepoint).c_str());
  // Counted only after the statement succeeded, so a failed BEGIN leaves the depth unchanged.
  ++transactionDepth_;

  auto rollback = [&] {
    try {
      if (outermost) {
        // SQLite rolls back by itself on some errors, such as a full disk. Autocommit is then on
        // again and a ROLLBACK would fail.
        if (!sqlite3_get_autocommit(db_)) executeFixed("ROLLBACK");
      } else {
        // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE removes it.
        executeFixed(("ROLLBACK TO " + savepoint + "; RELEASE " + savepoint).c_str());
      }
    } catch (const Error& e) {
      // Logged and not thrown, so that the caller gets the exception that caused the rollback.
      log::error("[Db] Rollback failed:", e.what());
    }
  };

  try {
    body();
    // Inside the try so that a failed COMMIT is rolled back too and does not leave the transaction
    // open.
    executeFixed(outermost ? "COMMIT" : ("RELEASE " + savepoint).c_str());
  } catch (...) {
    --transactionDepth_;
    rollback();
    throw;
  }
  --transactionDepth_;
}

}  // namespace kesto
