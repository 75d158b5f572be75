/*
 * Creates the tables and indexes, installs default categories and carries the rows of older files
 * over to the current layout. migrateSchema compares the stored version with kSchemaVersion and,
 * if the file is behind, runs runSetUpScript and writes the new version in one transaction. The
 * script is a fixed sequence in which later steps use tables and columns made by earlier ones, so
 * the order matters. Its steps can run again over a database that already has their results. Steps
 * sent through tolerant may fail quietly, while an error from a plain execute ends the set-up.
 */
#include "storage/schema.h"

#include <string>

#include "common/error.h"
#include "common/log.h"
#include "storage/default_categories.h"
#include "storage/manual_merchant_keys.h"

namespace kesto {
namespace {

// A step that may fail without stopping the set-up: mostly adding a column that an
// earlier version already created. Only unexpected failures are worth a log line.
void tolerant(Database& db, const char* sql) {
  // Errors stop here, so a statement passed in must be one that the later steps can do without or
  // that may already have taken effect. SQLite keeps the surrounding transaction open after an
  // ordinary SQL error such as a duplicate column, so the next step can go on.
  try {
    db.execute(sql);
  } catch (const Error& e) {
    const std::string text = e.what();
    // SQLite has no ADD COLUMN IF NOT EXISTS, so the error text is the sign that the column is
    // already there. On a new file, the ALTER for file_hash meets the column from CREATE TABLE and
    // ends here without a log line.
    if (text.find("duplicate column name") == std::string::npos) {
      log::error(std::string("[Db] Tolerated set-up step failed (") + sql + "):", text);
    }
  }
}

void createStatements(Database& db) {
  db.execute(R"(CREATE TABLE IF NOT EXISTS statements (
    id TEXT PRIMARY KEY,
    file_name TEXT NOT NULL,
    file_path TEXT NOT NULL,
    institution TEXT NOT NULL DEFAULT '',
    account_last_four TEXT NOT NULL DEFAULT '',
    period_start TEXT NOT NULL DEFAULT '',
    period_end TEXT NOT NULL DEFAULT '',
    opening_balance REAL NOT NULL DEFAULT 0,
    closing_balance REAL NOT NULL DEFAULT 0,
    transaction_count INTEGER NOT NULL DEFAULT 0,
    imported_at TEXT NOT NULL,
    raw_text TEXT NOT NULL DEFAULT '',
    file_hash TEXT NOT NULL DEFAULT '',
    currency TEXT NOT NULL DEFAULT '',
    account_kind TEXT NOT NULL DEFAULT '',
    balance_check TEXT NOT NULL DEFAULT 'not_checked',
    balance_difference REAL
  ))");
  // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so an older file gets its
  // missing columns from here on. SQLite adds a NOT NULL column only with a default that is not
  // NULL; existing rows then read as that default.
  tolerant(db, "ALTER TABLE statements ADD COLUMN file_hash TEXT NOT NULL DEFAULT ''");
  // The '' that old rows get here is the mark by which giveStatementsTheirCurrency finds them.
  tolerant(db, "ALTER TABLE statements ADD COLUMN currency TEXT NOT NULL DEFAULT ''");
  tolerant(db, "ALTER TABLE statements ADD COLUMN account_kind TEXT NOT NULL DEFAULT ''");
  tolerant(db,
           "ALTER TABLE statements ADD COLUMN balance_check TEXT NOT NULL DEFAULT 'not_checked'");
  tolerant(db, "ALTER TABLE statements ADD COLUMN balance_difference REAL");
  // Has to follow the ALTER for file_hash: an older table lacks the column until then, and an
  // error here would end the set-up.
  db.execute("CREATE INDEX IF NOT EXISTS idx_statements_file_hash ON statements (file_hash)");
}

void createTransactions(Database& db) {
  // statement_id may be NULL, so a transaction can exist without a statement.
  db.execute(R"(CREATE TABLE IF NOT EXISTS transactions (
    id TEXT PRIMARY KEY,
    statement_id TEXT,
    date TEXT NOT NULL,
    merchant TEXT NOT NULL DEFAULT '',
    merchant_normalized TEXT NOT NULL DEFAULT '',
    description TEXT NOT NULL DEFAULT '',
    amount REAL NOT NULL,
    category TEXT NOT NULL DEFAULT 'uncategorized',
    is_manual INTEGER NOT NULL DEFAULT 0,
    confidence REAL NOT NULL DEFAULT 0,
    tags TEXT NOT NULL DEFAULT '[]',
    notes TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    split_from_id TEXT,
    is_split INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (statement_id) REFERENCES statements(id)
  ))");
  // These two columns are in the CREATE text as well; those from is_reimbursed on come from ALTER
  // alone, on new and old files alike.
  tolerant(db, "ALTER TABLE transactions ADD COLUMN split_from_id TEXT");
  tolerant(db, "ALTER TABLE transactions ADD COLUMN is_split INTEGER NOT NULL DEFAULT 0");
  tolerant(db, "ALTER TABLE transactions ADD COLUMN is_reimbursed INTEGER NOT NULL DEFAULT 0");
  // Must exist before the UPDATE that follows, which gives a flagged row with amount -42.50 and
  // reimbursed_amount 0 the value 42.50. A reimbursed amount other than 0 is left alone, so a
  // partial one survives another run.
  tolerant(db, "ALTER TABLE transactions ADD COLUMN reimbursed_amount REAL NOT NULL DEFAULT 0");
  // Files from before the reimbursed amount kept only a flag: a flagged row was reimbursed
  // in full.
  tolerant(db,
           "UPDATE transactions SET reimbursed_amount = ABS(amount) "
           "WHERE is_reimbursed = 1 AND reimbursed_amount = 0");
  tolerant(db, "ALTER TABLE transactions ADD COLUMN is_excluded INTEGER NOT NULL DEFAULT 0");
  tolerant(db, "ALTER TABLE transactions ADD COLUMN original_currency TEXT");
  tolerant(db, "ALTER TABLE transactions ADD COLUMN original_amount REAL");
  tolerant(db, "ALTER TABLE transactions ADD COLUMN exchange_rate REAL");
  // The bank's own id of a row read from a bank file (OFX FITID, CAMT.053 reference): the
  // exact key that finds the row again when the next file repeats it.
  tolerant(db, "ALTER TABLE transactions ADD COLUMN bank_reference TEXT NOT NULL DEFAULT ''");
}

void createCategoryAndRuleTables(Database& db) {
  // The key allows one rate per currency pair and day, and direction counts: EUR to USD and USD to
  // EUR are separate rows.
  db.execute(R"(CREATE TABLE IF NOT EXISTS exchange_rates (
    from_currency TEXT NOT NULL,
    to_currency TEXT NOT NULL,
    date TEXT NOT NULL,
    rate REAL NOT NULL,
    source TEXT NOT NULL DEFAULT 'llm',
    PRIMARY KEY (from_currency, to_currency, date)
  ))");
  // is_income is not listed because addIncomeFlag adds it to new and old tables alike. parent_id
  // has no foreign key, so SQLite does not check that the parent exists.
  db.execute(R"(CREATE TABLE IF NOT EXISTS categories (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    color TEXT NOT NULL,
    icon TEXT NOT NULL,
    sort_order INTEGER NOT NULL,
    is_default INTEGER NOT NULL DEFAULT 0,
    parent_id TEXT
  ))");
  db.execute(R"(CREATE TABLE IF NOT EXISTS category_groups (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    sort_order INTEGER NOT NULL
  ))");
  // The pair is the key: a category may belong to several groups, but just once to each.
  db.execute(R"(CREATE TABLE IF NOT EXISTS category_group_members (
    group_id TEXT NOT NULL,
    category_id TEXT NOT NULL,
    PRIMARY KEY (group_id, category_id),
    FOREIGN KEY (group_id) REFERENCES category_groups(id),
    FOREIGN KEY (category_id) REFERENCES categories(id)
  ))");
  db.execute(R"(CREATE TABLE IF NOT EXISTS merchant_rules (
    id TEXT PRIMARY KEY,
    pattern TEXT NOT NULL,
    category_id TEXT NOT NULL,
    is_auto_learned INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    FOREIGN KEY (category_id) REFERENCES categories(id)
  ))");
  db.execute(R"(CREATE TABLE IF NOT EXISTS recurring_charges (
    id TEXT PRIMARY KEY,
    merchant_normalized TEXT NOT NULL,
    merchant_display TEXT NOT NULL,
    typical_amount REAL NOT NULL,
    frequency TEXT NOT NULL,
    last_charge_date TEXT NOT NULL,
    next_expected_date TEXT NOT NULL,
    first_seen_date TEXT NOT NULL,
    category_id TEXT NOT NULL,
    confidence TEXT NOT NULL,
    price_history TEXT NOT NULL DEFAULT '[]',
    is_active INTEGER NOT NULL DEFAULT 1,
    is_paused INTEGER NOT NULL DEFAULT 0,
    notes TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
  ))");
  db.execute(
      "CREATE INDEX IF NOT EXISTS idx_recurring_merchant_freq "
      "ON recurring_charges (merchant_normalized, frequency)");
  // This column and the next are nullable: rows that were there before hold NULL, distinct from a
  // stored 0.
  tolerant(db, "ALTER TABLE recurring_charges ADD COLUMN llm_recurring_score REAL");
  tolerant(db, "ALTER TABLE merchant_rules ADD COLUMN recurring_override INTEGER");
}

void createInsightTables(Database& db) {
  // UNIQUE allows one goal per category, active or not.
  db.execute(R"(CREATE TABLE IF NOT EXISTS budget_goals (
    id TEXT PRIMARY KEY,
    category_id TEXT NOT NULL UNIQUE,
    monthly_limit REAL NOT NULL,
    is_active INTEGER NOT NULL DEFAULT 1,
    rollover INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY (category_id) REFERENCES categories(id)
  ))");
  db.execute("CREATE INDEX IF NOT EXISTS idx_budget_goals_category ON budget_goals (category_id)");
  db.execute(R"(CREATE TABLE IF NOT EXISTS digest_insights (
    month TEXT PRIMARY KEY,
    insights TEXT NOT NULL,
    created_at TEXT NOT NULL
  ))");
  // giveStatementsTheirCurrency reads base_currency from this table, so it has to exist by then,
  // even if it is empty.
  db.execute(R"(CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
  ))");
  db.execute(R"(CREATE TABLE IF NOT EXISTS account_names (
    account_key TEXT PRIMARY KEY,
    custom_name TEXT NOT NULL
  ))");
  db.execute(R"(CREATE TABLE IF NOT EXISTS anomalies (
    id TEXT PRIMARY KEY,
    type TEXT NOT NULL,
    severity TEXT NOT NULL,
    title TEXT NOT NULL,
    description TEXT NOT NULL,
    transaction_ids TEXT NOT NULL DEFAULT '[]',
    category_id TEXT,
    merchant_name TEXT,
    amount REAL,
    detected_at TEXT NOT NULL,
    is_dismissed INTEGER NOT NULL DEFAULT 0,
    is_read INTEGER NOT NULL DEFAULT 0
  ))");
  db.execute(R"(CREATE TABLE IF NOT EXISTS anomaly_preferences (
    id TEXT PRIMARY KEY,
    type TEXT NOT NULL,
    merchant_pattern TEXT,
    category_id TEXT,
    last_dismissed TEXT NOT NULL,
    dismiss_count INTEGER NOT NULL DEFAULT 0
  ))");
  db.execute(R"(CREATE TABLE IF NOT EXISTS annual_report_summaries (
    year INTEGER PRIMARY KEY,
    summary TEXT NOT NULL,
    created_at TEXT NOT NULL
  ))");
  db.execute("CREATE INDEX IF NOT EXISTS idx_anomalies_type ON anomalies (type)");
  db.execute("CREATE INDEX IF NOT EXISTS idx_anomalies_detected_at ON anomalies (detected_at)");
  // resolution has no default, so a row inserted without one reads as NULL, not as 0.
  db.execute(R"(CREATE TABLE IF NOT EXISTS savings_opportunities (
    id TEXT PRIMARY KEY,
    type INTEGER NOT NULL,
    title TEXT NOT NULL,
    description TEXT NOT NULL,
    estimated_monthly_savings REAL NOT NULL,
    estimated_annual_savings REAL NOT NULL,
    confidence INTEGER NOT NULL,
    evidence TEXT NOT NULL,
    actionable TEXT NOT NULL,
    related_transaction_ids TEXT NOT NULL DEFAULT '[]',
    category_id TEXT,
    resolution INTEGER,
    resolved_at TEXT,
    created_at TEXT NOT NULL
  ))");
  db.execute("CREATE INDEX IF NOT EXISTS idx_savings_type ON savings_opportunities (type)");
}

// What left the machine: the outside requests of the last days and the masked text each
// statement's extraction sent.
void createPrivacyTables(Database& db) {
  db.execute(R"(CREATE TABLE IF NOT EXISTS outside_requests (
    id INTEGER PRIMARY KEY,
    at_ms INTEGER NOT NULL,
    host TEXT NOT NULL,
    purpose TEXT NOT NULL DEFAULT '',
    bytes_sent INTEGER NOT NULL DEFAULT 0,
    bytes_received INTEGER NOT NULL DEFAULT 0
  ))");
  db.execute("CREATE INDEX IF NOT EXISTS idx_outside_requests_at ON outside_requests (at_ms)");
  // The primary key is also the foreign key: at most one text per statement, deleted along with
  // it. SQLite carries out the CASCADE only on connections that have foreign_keys switched on.
  db.execute(R"(CREATE TABLE IF NOT EXISTS sent_statement_texts (
    statement_id TEXT PRIMARY KEY REFERENCES statements (id) ON DELETE CASCADE,
    masked_text TEXT NOT NULL,
    dropped_pages TEXT NOT NULL DEFAULT '[]',
    sent_at_ms INTEGER NOT NULL
  ))");
}

void addIncomeFlag(Database& db) {
  // Has to come before installDefaultCategoriesIfEmpty, whose INSERT names this column.
  tolerant(db, "ALTER TABLE categories ADD COLUMN is_income INTEGER NOT NULL DEFAULT 0");
  // Serves categories stored before the flag existed. On a new file the table is still empty here,
  // and the defaults bring their own flag.
  tolerant(db, "UPDATE categories SET is_income = 1 WHERE id = 'income'");
}

// Only into a table without any row: a user who deleted a default keeps it deleted.
void installDefaultCategoriesIfEmpty(Database& db) {
  if (db.selectInteger("SELECT COUNT(*) FROM categories").value_or(0) > 0) return;
  for (const Category& c : defaultCategories()) {
    // Values bind by position, so their order must stay that of the column list.
    db.execute(
        "INSERT OR IGNORE INTO categories "
        "(id, name, color, icon, sort_order, is_default, parent_id, is_income) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
        {c.id, c.name, c.color, c.icon, c.sortOrder, c.isDefault, c.parentId, c.isIncome});
  }
}

// Statements stored before they had a currency were taken to be in the base currency, and
// their amounts were stored as such: they keep that reading.
void giveStatementsTheirCurrency(Database& db) {
  // With 'EUR' stored as base_currency, blank statements become 'EUR'; without that row the
  // subquery gives NULL and COALESCE falls back to 'USD'. Filled currencies are not touched, so a
  // second run does no harm to them.
  db.execute(
      "UPDATE statements SET currency = COALESCE("
      "(SELECT value FROM settings WHERE key = 'base_currency'), 'USD') WHERE currency = ''");
}

void createTransactionIndexes(Database& db) {
  db.execute("CREATE INDEX IF NOT EXISTS idx_transactions_date ON transactions (date)");
  db.execute("CREATE INDEX IF NOT EXISTS idx_transactions_category ON transactions (category)");
  db.execute(
      "CREATE INDEX IF NOT EXISTS idx_transactions_statement_id ON transactions (statement_id)");
  db.execute(
      "CREATE INDEX IF NOT EXISTS idx_transactions_merchant_normalized "
      "ON transactions (merchant_normalized)");
  // Rows without a bank reference take no space in this partial index. SQLite uses it only for
  // queries whose own conditions imply bank_reference != ''.
  db.execute(
      "CREATE INDEX IF NOT EXISTS idx_transactions_bank_reference ON transactions "
      "(bank_reference) WHERE bank_reference != ''");
}

bool isCurrent(Database& db) {
  try {
    // SQLite reports 0 for a file whose version was never set, so a new file is not current. With
    // kSchemaVersion at 3, a stored 2 leads to the set-up, while 3 and 4 both count as current.
    const auto version = db.selectInteger("PRAGMA user_version");
    return version && *version >= kSchemaVersion;
  } catch (const Error& e) {
    log::error("[Db] Could not read the schema version:", e.what());
    return false;
  }
}

}  // namespace

// Opens no transaction of its own: a caller that needs all or nothing has to wrap it, as
// migrateSchema does. addIncomeFlag needs the categories table, and giveStatementsTheirCurrency
// needs both statements and settings.
void runSetUpScript(Database& db, const MerchantKeyFunction& merchantKey) {
  createStatements(db);
  createTransactions(db);
  createCategoryAndRuleTables(db);
  createInsightTables(db);
  createPrivacyTables(db);
  addIncomeFlag(db);
  installDefaultCategoriesIfEmpty(db);
  createTransactionIndexes(db);
  giveStatementsTheirCurrency(db);
  if (!merchantKey) return;
  try {
    renormalizeManualMerchants(db, merchantKey);
  } catch (const std::exception& e) {
    // The exception goes no further, so migrateSchema still writes the version after a failed
    // refresh.
    log::error("[Db] Failed to renormalize manual merchant names", e.what());
  }
}

void migrateSchema(Database& db, const MerchantKeyFunction& merchantKey) {
  if (isCurrent(db)) return;
  // One transaction: a failed set-up leaves the file as it was (and at its old version),
  // and the few dozen statements cost one disk sync instead of one each.
  db.transaction([&] {
    runSetUpScript(db, merchantKey);
    db.execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
  });
}

}  // namespace kesto
