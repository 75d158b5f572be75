// What the fault run checks in a data directory after a restart, read with the sqlite3 CLI
// (read-only) and plain file reads.
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

// The tables "Clear All Data" empties (categories come back as the defaults).
export const ERASED_TABLES = [
  "transactions",
  "statements",
  "merchant_rules",
  "recurring_charges",
  "budget_goals",
  "digest_insights",
  "annual_report_summaries",
  "savings_opportunities",
  "category_group_members",
  "categories",
];

export function query(db, sql) {
  const out = execFileSync("sqlite3", ["-readonly", "-json", "-cmd", ".timeout 5000", db, sql], {
    encoding: "utf8",
    maxBuffer: 64 * 1024 * 1024,
  });
  return out.trim() ? JSON.parse(out) : [];
}

export function integrityProblems(db) {
  const rows = query(db, "PRAGMA integrity_check");
  const verdict = rows.map((r) => Object.values(r)[0]).join("; ");
  return verdict === "ok" ? [] : [`integrity_check: ${verdict.slice(0, 300)}`];
}

/** Row counts of the erased tables and the transactions' total: equal data gives equal text. */
export function fingerprint(db) {
  const parts = ERASED_TABLES.map((t) => `'${t}', (SELECT count(*) FROM ${t})`);
  parts.push("'amountTotal', (SELECT printf('%.2f', total(amount)) FROM transactions)");
  parts.push("'lastStatement', (SELECT max(id) FROM statements)");
  return query(db, `SELECT json_object(${parts.join(", ")}) AS f`)[0].f;
}

/**
 * Every import is whole: each statement row holds exactly the transactions its count says, and
 * no transaction points at a missing statement.
 */
export function importProblems(db) {
  const problems = [];
  const mismatched = query(
    db,
    `SELECT s.id, s.transaction_count AS said, (SELECT count(*) FROM transactions t WHERE t.statement_id = s.id) AS held
       FROM statements s WHERE said <> held LIMIT 5`,
  );
  for (const s of mismatched) problems.push(`statement ${s.id} says ${s.said} transactions but holds ${s.held}`);
  const orphans = query(
    db,
    `SELECT count(*) AS n FROM transactions
      WHERE statement_id IS NOT NULL AND statement_id NOT IN (SELECT id FROM statements)`,
  )[0].n;
  if (orphans > 0) problems.push(`${orphans} transactions without their statement`);
  const broken = query(db, "PRAGMA foreign_key_check");
  if (broken.length > 0) problems.push(`foreign_key_check: ${JSON.stringify(broken.slice(0, 3))}`);
  return problems;
}

/** Every key-value file of the data directory parses as a JSON object, and none was set aside. */
export function keyValueProblems(dataDir) {
  const problems = [];
  for (const name of readdirSync(dataDir)) {
    if (name.includes(".unreadable")) problems.push(`${name}: a key-value file was found unreadable`);
    if (!name.endsWith(".json") || name.startsWith(".")) continue;
    try {
      const value = JSON.parse(readFileSync(join(dataDir, name), "utf8"));
      if (value === null || typeof value !== "object" || Array.isArray(value)) {
        problems.push(`${name}: not a JSON object`);
      }
    } catch (error) {
      problems.push(`${name}: ${error.message}`);
    }
  }
  return problems;
}

/** Traces of an interrupted write, looked at right after a kill and before the restart. */
export function interruptedWrites(dataDir) {
  const names = readdirSync(dataDir);
  return {
    hotJournal: existsSync(join(dataDir, "kesto.db-journal")),
    restoreAside: names.includes("kesto.db.previous"),
    databaseMissing: !names.includes("kesto.db"),
    temporaryFiles: names.filter((n) => /^\..+\.[A-Za-z0-9]{6}$/.test(n)),
  };
}
