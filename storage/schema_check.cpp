/*
 * Decides whether a database has the structure that the set-up script would give it. It runs that
 * script on an empty in-memory database, reads both databases into a Shape, a plain description of
 * tables, columns, keys and indexes, and compares the two. Object names are checked while the file
 * is being read, before its tables are looked at in detail, and the comparison relies on that.
 * Extra or different parts are refused whatever the version, missing ones only when the file
 * claims the current version. The first difference ends the check as an Error.
 */
#include "storage/schema_check.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "storage/schema.h"

namespace kesto {
namespace {

// The tables every Kesto database has had since its first version: a file without them is
// some other program's database.
constexpr const char* kCoreTables[] = {"statements", "transactions", "categories"};

struct Column {
  std::string type;
  int64_t notNull = 0;
  std::string defaultValue;  // as written, "NULL" when there is none
  // Position within the primary key, counted from 1, or 0 for a column outside it. In
  // exchange_rates, from_currency has 1 and date has 3.
  int64_t primaryKey = 0;
  int64_t hidden = 0;  // 2 and 3: generated columns
  bool operator==(const Column&) const = default;
};

struct Table {
  std::string kind;  // "table", "view", "virtual", "shadow"
  int64_t withoutRowid = 0;
  int64_t strict = 0;
  // Keyed by name, so column order does not count: ALTER TABLE puts a new column at the end, where
  // a freshly created table may have it elsewhere.
  std::map<std::string, Column> columns;
  std::set<std::string> foreignKeys;
  std::set<std::string> words;
};

struct Index {
  std::string table;
  std::string definition;  // uniqueness, origin, partial flag and the key columns
  std::set<std::string> words;
};

struct Shape {
  int64_t version = 0;
  std::map<std::string, Table> tables;
  std::map<std::string, Index> indexes;
};

// For message texts: a quote inside the name is not doubled, so the result is not meant for use in
// SQL.
std::string inQuotes(std::string_view name) {
  return "\"" + std::string(name) + "\"";
}

std::string upper(std::string_view text) {
  std::string out(text);
  // toupper is undefined for negative values other than EOF, and a plain char may be negative,
  // hence the cast.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The words of an SQL text: keywords and names upper-cased and unquoted, text literals with
// their quotes, comments and punctuation left out. Clauses that the column pragmas do not
// show (CHECK, ON CONFLICT, COLLATE, AUTOINCREMENT, WITHOUT ROWID) appear as words.
std::set<std::string> sqlWords(std::string_view sql) {
  // A set, so order and repeats drop out and columns added by ALTER in another order make no
  // difference. For example, "rate REAL NOT NULL -- x" gives RATE, REAL, NOT and NULL.
  std::set<std::string> words;
  // Bytes from 0x80 up count as letters, which keeps UTF-8 names in one piece.
  const auto isWordChar = [](unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; };
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (isWordChar(static_cast<unsigned char>(c))) {
      std::size_t end = i;
      while (end < sql.size() && isWordChar(static_cast<unsigned char>(sql[end]))) ++end;
      words.insert(upper(sql.substr(i, end - i)));
      i = end;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      std::string text;
      std::size_t j = i + 1;
      for (; j < sql.size(); ++j) {
        if (sql[j] != close) {
          text += sql[j];
        } else if (close != ']' && j + 1 < sql.size() && sql[j + 1] == close) {
          text += sql[++j];  // a doubled quote is one quote
        } else {
          break;
        }
      }
      // Literals keep their case and quotes, so the text 'usd' is not taken for a name USD, while
      // a quoted name counts the same as a bare one.
      words.insert(c == '\'' ? "'" + text + "'" : upper(text));
      // Without a closing quote, j stops at sql.size(), so i passes the end and the loop finishes.
      i = j + 1;
    } else if (sql.substr(i, 2) == "--") {
      const std::size_t end = sql.find('\n', i);
      i = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (sql.substr(i, 2) == "/*") {
      const std::size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 2;
    } else {
      ++i;
    }
  }
  return words;
}

struct SchemaObject {
  std::string type;
  std::string name;
  std::string table;
  std::string sql;
};

// The list includes the automatic indexes of PRIMARY KEY and UNIQUE constraints, under names such
// as sqlite_autoindex_statements_1.
std::vector<SchemaObject> listObjects(Database& db) {
  std::vector<SchemaObject> objects;
  db.each("SELECT type, name, tbl_name, sql FROM sqlite_schema", {}, [&](const Row& row) {
    objects.push_back({row.text(0), row.text(1), row.text(2), row.text(3)});
  });
  return objects;
}

// Only asks the pragmas about tables: a view's columns would mean compiling its query.
Table readTable(Database& db, const std::string& name, const std::string& sql) {
  Table table;
  table.words = sqlWords(sql);
  db.each("SELECT type, wr, strict FROM pragma_table_list WHERE schema = 'main' AND name = $1",
          {name}, [&](const Row& row) {
            table.kind = row.text(0);
            table.withoutRowid = row.integer(1);
            table.strict = row.integer(2);
          });
  // table_xinfo, unlike table_info, also shows hidden and generated columns. A written DEFAULT
  // NULL and a missing default both end up as "NULL" and compare equal.
  db.each("SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo($1)",
          {name}, [&](const Row& row) {
            table.columns[row.text(0)] =
                Column{upper(row.text(1)), row.integer(2), row.optionalText(3).value_or("NULL"),
                       row.integer(4), row.integer(5)};
          });
  // Gives strings such as "category_id -> categories(id) NO ACTION NO ACTION NONE". The actions
  // are part of the text, so a key with a changed ON DELETE counts as an unknown key.
  db.each(
      "SELECT \"from\", \"table\", \"to\", on_update, on_delete, \"match\" "
      "FROM pragma_foreign_key_list($1)",
      {name}, [&](const Row& row) {
        table.foreignKeys.insert(row.text(0) + " -> " + row.text(1) + "(" + row.text(2) + ") " +
                                 row.text(3) + " " + row.text(4) + " " + row.text(5));
      });
  return table;
}

// The indexes of one table, those made for its PRIMARY KEY and UNIQUE constraints included.
void readIndexes(Database& db, const std::string& tableName,
                 const std::map<std::string, std::string>& sqlByName,
                 std::map<std::string, Index>& out) {
  // Collected first, so that the query for each index does not run inside the callback of this
  // one.
  std::vector<std::pair<std::string, std::string>> listed;
  db.each("SELECT name, \"unique\", origin, partial FROM pragma_index_list($1)", {tableName},
          [&](const Row& row) {
            listed.emplace_back(row.text(0), "unique=" + row.text(1) + " origin=" + row.text(2) +
                                                 " partial=" + row.text(3));
          });
  for (auto& [name, definition] : listed) {
    Index index{tableName, definition, {}};
    db.each("SELECT cid, name, \"desc\", coll, key FROM pragma_index_xinfo($1) ORDER BY seqno",
            {name}, [&](const Row& row) {
              // By column name: an older file that gained columns later numbers them otherwise.
              // Negative numbers stand for the row id (-1) and for expressions (-2).
              const std::string column = row.integer(0) < 0 ? row.text(0) : row.text(1);
              // For idx_statements_file_hash the result is "unique=0 origin=c partial=0 [file_hash
              // 0 BINARY 1] [-1 0 BINARY 0]": the indexed column, then the row id that SQLite
              // appends, marked as no key column.
              index.definition +=
                  " [" + column + " " + row.text(2) + " " + row.text(3) + " " + row.text(4) + "]";
            });
    if (auto it = sqlByName.find(name); it != sqlByName.end()) index.words = sqlWords(it->second);
    out[name] = std::move(index);
  }
}

// Reads the objects of `db`; when `known` is given, refuses anything it does not name before
// any table is looked at more closely.
Shape readShape(Database& db, const Shape* known) {
  Shape shape;
  shape.version = db.selectInteger("PRAGMA user_version").value_or(0);
  const std::vector<SchemaObject> objects = listObjects(db);
  std::map<std::string, std::string> sqlByName;
  for (const SchemaObject& object : objects) {
    // Applies to the reference database too: a view or trigger added to the set-up script would
    // make currentShape throw until this test is changed.
    if (object.type == "view" || object.type == "trigger") {
      throw Error("the file holds a " + object.type + " " + inQuotes(object.name) +
                  ", which Kesto never writes");
    }
    if (object.type != "table" && object.type != "index") {
      throw Error("the file holds an unknown object " + inQuotes(object.name));
    }
    // An index must also sit on the expected table, not just bear a known name. `known` is null
    // while the reference itself is being read.
    if (known) {
      const bool isTable = object.type == "table";
      const bool isKnown = isTable ? known->tables.contains(object.name)
                                   : known->indexes.contains(object.name) &&
                                         known->indexes.at(object.name).table == object.table;
      if (!isKnown)
        throw Error("the file holds an unknown " + object.type + " " + inQuotes(object.name));
    }
    sqlByName[object.name] = object.sql;
  }
  // A second pass, because readIndexes needs sqlByName complete and no table may be read before
  // the names of all objects have been accepted.
  for (const SchemaObject& object : objects) {
    if (object.type != "table") continue;
    shape.tables[object.name] = readTable(db, object.name, object.sql);
    readIndexes(db, object.name, sqlByName, shape.indexes);
  }
  return shape;
}

// What the set-up script makes of an empty database, read once.
const Shape& currentShape() {
  // Built at the first call, in a thread-safe way, and kept for the life of the process. If the
  // set-up throws, the static stays uninitialized and the next call tries again.
  static const Shape shape = [] {
    Database fresh(":memory:");
    migrateSchema(fresh, nullptr);  // no rows, so no merchant keys to refresh
    return readShape(fresh, nullptr);
  }();
  return shape;
}

void checkWords(const std::set<std::string>& found, const std::set<std::string>& expected,
                const std::string& what) {
  // Missing words pass, since an older table lacks the words of columns added later. A CHECK
  // clause on statements, by contrast, brings in the word CHECK, which the expected set does not
  // hold.
  for (const std::string& word : found) {
    if (!expected.contains(word)) {
      throw Error(what + " is defined with " + inQuotes(word) + ", which Kesto never writes");
    }
  }
}

void compareTable(const std::string& name, const Table& found, const Table& expected,
                  bool complete) {
  const std::string what = "table " + inQuotes(name);
  if (found.kind != expected.kind) throw Error(what + " is a " + found.kind + " table");
  if (found.withoutRowid != expected.withoutRowid || found.strict != expected.strict) {
    throw Error(what + " is stored differently from what Kesto writes");
  }
  for (const auto& [column, definition] : found.columns) {
    auto it = expected.columns.find(column);
    if (it == expected.columns.end()) {
      throw Error(what + " has an unknown column " + inQuotes(column));
    }
    // Tested ahead of the whole definition to give a more exact message. Both types are already
    // upper case, so "text" and "TEXT" are equal.
    if (definition.type != it->second.type) {
      throw Error("column " + inQuotes(column) + " of " + what + " is " +
                  inQuotes(definition.type) + " instead of " + inQuotes(it->second.type));
    }
    if (!(definition == it->second)) {
      throw Error("column " + inQuotes(column) + " of " + what + " is defined differently");
    }
  }
  for (const std::string& key : found.foreignKeys) {
    if (!expected.foreignKeys.contains(key)) throw Error(what + " has an unknown foreign key");
  }
  checkWords(found.words, expected.words, what);
  // A table from an older version may still lack columns or keys, so for it the check ends here.
  if (!complete) return;
  for (const auto& [column, definition] : expected.columns) {
    if (!found.columns.contains(column)) throw Error(what + " lacks column " + inQuotes(column));
  }
  // Unknown keys were refused above, so a difference here can only be a missing one.
  if (found.foreignKeys != expected.foreignKeys) throw Error(what + " lacks a foreign key");
}

void compareShapes(const Shape& found, const Shape& expected, bool complete) {
  for (const auto& [name, table] : found.tables) {
    // at() finds the name because readShape was given the same expected shape and has refused
    // unknown tables.
    compareTable(name, table, expected.tables.at(name), complete);
  }
  for (const auto& [name, index] : found.indexes) {
    const std::string what = "index " + inQuotes(name);
    auto it = expected.indexes.find(name);
    if (it == expected.indexes.end() || it->second.table != index.table) {
      throw Error("the file holds an unknown index " + inQuotes(name));
    }
    if (index.definition != it->second.definition) {
      throw Error(what + " is defined differently from what Kesto writes");
    }
    checkWords(index.words, it->second.words, what);
  }
  if (!complete) return;
  for (const auto& [name, table] : expected.tables) {
    if (!found.tables.contains(name)) throw Error("the file lacks table " + inQuotes(name));
  }
  for (const auto& [name, index] : expected.indexes) {
    if (!found.indexes.contains(name)) throw Error("the file lacks index " + inQuotes(name));
  }
}

}  // namespace

void checkSchemaShape(Database& db, SchemaMatch match) {
  const Shape& expected = currentShape();
  const Shape found = readShape(db, &expected);
  if (found.version > kSchemaVersion) {
    throw Error("the file was written by a newer version of Kesto (schema " +
                std::to_string(found.version) + "; this version knows up to " +
                std::to_string(kSchemaVersion) + ")");
  }
  if (found.version < 0) throw Error("the file has an invalid schema version");
  // An empty database holds nothing unknown and gets this far with version 0; it is refused here
  // for want of "statements".
  for (const char* table : kCoreTables) {
    if (!found.tables.contains(table)) {
      throw Error("the file is not a Kesto database (it has no " + inQuotes(table) + " table)");
    }
  }
  if (match == SchemaMatch::Current && found.version != kSchemaVersion) {
    throw Error("the file is at schema version " + std::to_string(found.version) + ", not " +
                std::to_string(kSchemaVersion));
  }
  // The file's version decides, not `match`: with kSchemaVersion at 3, a file at 3 must be
  // complete even for Upgradable, while one at 2 may lack tables, columns or indexes.
  compareShapes(found, expected, found.version == kSchemaVersion);
}

}  // namespace kesto
