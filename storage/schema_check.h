#pragma once

#include "storage/database.h"

namespace kesto {

enum class SchemaMatch {
  // Exactly what this program's set-up script makes: every table, column and index, at
  // kSchemaVersion.
  Current,
  // Current, or a file of an older version that the set-up script brings up to date: only
  // known tables, columns and indexes, defined as now, some of them possibly missing.
  Upgradable,
};

// Compares the objects of `db` with those the set-up script creates in an empty database.
// Reads `sqlite_schema` first and refuses any view, trigger or unknown object before the
// details of a table are read, and reads no row of any table. Throws kesto::Error with a
// text naming the first difference ("the file holds a trigger \"x\"").
void checkSchemaShape(Database& db, SchemaMatch match);

}  // namespace kesto
