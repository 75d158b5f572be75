#pragma once

#include "storage/database.h"
#include "storage/manual_merchant_keys.h"

namespace kesto {

// The schema version this program writes into `PRAGMA user_version`.
inline constexpr int kSchemaVersion = 3;

// Brings an open database to the current schema. A file already at kSchemaVersion or above
// is used without change. Otherwise the set-up script runs (safe over a file that already
// has some or all tables) in one transaction with the writing of the version, so a failed
// set-up changes nothing and runs again at the next start. `merchantKey` refreshes the keys of
// manually entered merchants; without one they are left as stored. Throws kesto::Error with
// the failing statement's message.
void migrateSchema(Database& db, const MerchantKeyFunction& merchantKey);

// The set-up script alone, without the version check and without writing the version.
void runSetUpScript(Database& db, const MerchantKeyFunction& merchantKey);

}  // namespace kesto
