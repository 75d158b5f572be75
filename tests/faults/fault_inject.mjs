// Kills the real kesto with SIGKILL at random moments of an import commit, a restore, an erase
// and a settings write, restarts it on the same data directory and checks that nothing was
// lost or mixed. Run through scripts/fault-inject; prints the figures and exits non-zero on
// any failure.
//
//   node fault_inject.mjs --kesto <bin> [--kills 300] [--seed N] [--rows 3000]
//                         [--backup-rows 50000] [--slow-renames 30] [--only import,restore]
//                         [--keep] [--verbose]
//
// --slow-renames holds every rename kesto makes for that many milliseconds after it happened
// (through strace; 0 turns it off), so that random kills also land in the short moments
// between a rename and the step after it.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  ERASED_TABLES,
  fingerprint,
  importProblems,
  integrityProblems,
  interruptedWrites,
  keyValueProblems,
  query,
} from "./checks.mjs";
import { API_KEY, startFakeServices } from "./fake_services.mjs";
import { Kesto } from "./kesto_process.mjs";
import { textPdf } from "./pdf.mjs";

// ---- options -----------------------------------------------------------------------------

function parseOptions(argv) {
  const options = {
    kesto: "",
    kills: 300,
    seed: Date.now() % 1_000_000,
    rows: 3000,
    backupRows: 50_000,
    slowRenamesMs: 30,
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      return argv[++i];
    };
    const count = () => {
      const n = Number(value());
      if (!Number.isInteger(n) || n < 1) throw new Error(`${arg} needs a whole number above 0`);
      return n;
    };
    if (arg === "--kesto") options.kesto = value();
    else if (arg === "--kills") options.kills = count();
    else if (arg === "--seed") options.seed = count();
    else if (arg === "--rows") options.rows = count();
    else if (arg === "--backup-rows") options.backupRows = count();
    else if (arg === "--slow-renames") options.slowRenamesMs = Number(value());
    else if (arg === "--only") options.only = value().split(",");
    else if (arg === "--keep") options.keep = true;
    else if (arg === "--verbose") options.verbose = true;
    else throw new Error(`Unknown option: ${arg}`);
  }
  if (!options.kesto) throw new Error("--kesto <path of the kesto executable> is required");
  if (!(options.slowRenamesMs >= 0)) throw new Error("--slow-renames needs a number of milliseconds");
  for (const name of options.only ?? []) {
    if (!Object.hasOwn(operations, name)) throw new Error(`Unknown operation ${name} for --only`);
  }
  return options;
}

// A small seeded generator, so that a failing run can be repeated with its --seed.
function randomGenerator(seed) {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 4294967296;
  };
}

// Letters only: digits in statement text may be taken for account numbers and redacted.
function letters(n) {
  let text = "";
  do {
    text = String.fromCharCode(97 + (n % 26)) + text;
    n = Math.floor(n / 26);
  } while (n > 0);
  return text;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- the run's context ---------------------------------------------------------------------

class Run {
  constructor(options, fakes) {
    this.options = options;
    this.random = randomGenerator(options.seed);
    this.workDir = mkdtempSync(join(tmpdir(), "kesto-faults-"));
    this.dataDir = join(this.workDir, "data");
    this.db = join(this.dataDir, "kesto.db");
    this.env = { KESTO_ANTHROPIC_BASE_URL: fakes.baseUrl, KESTO_FRANKFURTER_BASE_URL: fakes.baseUrl };
    this.kesto = null;
    this.serial = 0;
  }

  log(...parts) {
    if (this.options.verbose) console.log(...parts);
  }

  async start() {
    this.kesto = await Kesto.start(this.options.kesto, this.dataDir, this.env, {
      slowRenamesMs: this.options.slowRenamesMs,
    });
    // The in-memory key store forgets the key at every start.
    await this.kesto.op("settings/save", { apiKey: API_KEY });
    // Runs after the start-up on the app thread: the database is open (or failed) by then.
    await this.kesto.op("settings/loadDatabaseStats");
    const app = await this.kesto.state("app");
    if (app.status !== "ready") throw new Error(`kesto did not get ready: ${app.error}`);
  }

  /** Restores the backup through the in-page dialogs; `confirmed` runs once the user said yes. */
  async restore(confirmed = () => {}) {
    const path = await this.kesto.upload("backup.db", this.backup);
    const dialogs = this.kesto.dialogs();
    try {
      const answer = this.kesto.op("settings/importBackup");
      const open = await dialogs.next("open");
      await this.kesto.answerDialog(open.id, [path]);
      const confirm = await dialogs.next("confirm");
      await this.kesto.answerDialog(confirm.id, true);
      confirmed();
      return await answer;
    } finally {
      dialogs.close();
    }
  }
}

// Makes the backup to restore: a database of this kesto version with `backupRows`
// transactions, rules and a budget goal, written with the sqlite3 CLI.
async function makeBackup(run) {
  const seedDir = join(run.workDir, "seed");
  const kesto = await Kesto.start(run.options.kesto, seedDir, run.env);
  await kesto.op("settings/loadDatabaseStats");
  await kesto.stop();
  const db = join(seedDir, "kesto.db");
  run.defaultCategories = query(db, "SELECT count(*) AS n FROM categories")[0].n;
  const rows = run.options.backupRows;
  const perStatement = 1000;
  const statements = Math.ceil(rows / perStatement);
  const now = "'2024-01-01T00:00:00Z'";
  const sql = `
    BEGIN;
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${statements - 1})
    INSERT INTO statements (id, file_name, file_path, institution, account_last_four, period_start,
                            period_end, transaction_count, imported_at)
    SELECT printf('backup-statement-%04d', i), printf('backup-%04d.pdf', i), '', 'Backup Bank', '9999',
           '2023-01-01', '2023-12-31', min(${perStatement}, ${rows} - i * ${perStatement}), ${now} FROM n;
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${rows - 1})
    INSERT INTO transactions (id, statement_id, date, merchant, merchant_normalized, amount, category,
                              created_at, updated_at)
    SELECT printf('backup-tx-%06d', i), printf('backup-statement-%04d', i / ${perStatement}),
           printf('2023-%02d-%02d', (i % 12) + 1, (i % 28) + 1), printf('Backup Shop %d', i),
           printf('backup shop %d', i), -((i % 5000) + 1) / 100.0, 'groceries', ${now}, ${now} FROM n;
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199)
    INSERT INTO merchant_rules (id, pattern, category_id, is_auto_learned, created_at)
    SELECT printf('backup-rule-%03d', i), printf('backup shop %d', i), 'groceries', 1, ${now} FROM n;
    INSERT INTO budget_goals (id, category_id, monthly_limit, created_at, updated_at)
    VALUES ('backup-goal', 'groceries', 400, ${now}, ${now});
    COMMIT;`;
  execFileSync("sqlite3", [db, sql]);
  run.backup = readFileSync(db);
  run.backupFingerprint = fingerprint(db);
  rmSync(seedDir, { recursive: true, force: true });
}

// ---- the operations ------------------------------------------------------------------------
//
// Each operation prepares what it needs without a kill, then `fire` starts the operation and
// gives the promise of its answer (the kill window is timed from that moment), and `verify`
// checks the data directory after the restart, giving a list of problems.

const SETTINGS_DEFAULTS = {
  model: "claude-sonnet-5",
  hideRecurring: false,
  baseCurrency: "USD",
  incomeBracket: null,
  householdSize: "2",
  hideBenchmarkCard: false,
  excludeCreditCardPaymentsOnImport: true,
  debugAiProcessing: false,
};
const SETTINGS_CHOICES = {
  model: ["claude-sonnet-5", "claude-opus-5"],
  baseCurrency: ["USD", "EUR", "GBP", "JPY"],
  incomeBracket: [null, "under_40k", "40k_75k", "75k_125k", "over_125k"],
  householdSize: ["1", "2", "3_4", "5_plus"],
};

function readSettingsFile(run) {
  try {
    return JSON.parse(readFileSync(join(run.dataDir, "settings.json"), "utf8"));
  } catch (error) {
    if (error.code === "ENOENT") return {};
    throw error;
  }
}

function storedSettings(run) {
  return { ...SETTINGS_DEFAULTS, ...readSettingsFile(run) };
}

const operations = {
  import: {
    estimate: 400,
    async prepare(run) {
      const name = `run${letters(run.options.seed)}x${letters(run.serial++)}`;
      const pdf = textPdf(["FAULT BANK MONTHLY STATEMENT", `FAULT-STATEMENT ${name}`, "End of statement"]);
      const path = await run.kesto.upload(`fault-${name}.pdf`, pdf);
      await run.kesto.op("import/addStatementFiles", { paths: [path] });
      await run.kesto.op("import/processQueue");
      // Every row ticked, as the user does before saving.
      await run.kesto.op("review/toggleAllSelected");
      const review = await run.kesto.state("review");
      if (review.statements.length !== 1 || review.importableCount !== run.options.rows) {
        throw new Error(`the review was not prepared: ${review.statements.length} statements, ${review.importableCount} rows`);
      }
      return { statementId: review.statements[0].statementId, rows: review.importableCount };
    },
    fire: (run) => run.kesto.op("review/saveImport"),
    verify(run, before) {
      const row = query(
        run.db,
        `SELECT transaction_count AS said, (SELECT count(*) FROM transactions WHERE statement_id = s.id) AS held
           FROM statements s WHERE id = '${before.statementId}'`,
      )[0];
      if (!row) return { problems: [`the statement row ${before.statementId} is gone`] };
      if (row.said === 0 && row.held === 0) return { problems: [], landed: "absent" };
      if (row.said === before.rows && row.held === before.rows) return { problems: [], landed: "present" };
      return { problems: [`import ${before.statementId} is partial: count ${row.said}, ${row.held} of ${before.rows} rows`] };
    },
  },

  restore: {
    estimate: 400,
    async prepare(run) {
      // A fresh manual transaction makes the current data differ from the backup.
      const n = run.serial++;
      await run.kesto.op("transactions/addManualTransaction", {
        date: "2024-06-01",
        merchant: `Marker ${letters(n)}`,
        description: "",
        amount: -(n + 0.25),
        category: "transportation",
        notes: "",
        reimbursedAmount: 0,
      });
      return { old: fingerprint(run.db) };
    },
    fire(run) {
      // The window opens when the user confirms; the dialogs before it change nothing.
      let confirmed;
      const started = new Promise((resolve) => (confirmed = resolve));
      const answer = run.restore(confirmed);
      return { started, answer };
    },
    verify(run, before) {
      const now = fingerprint(run.db);
      if (now === before.old) return { problems: [], landed: "old" };
      if (now === run.backupFingerprint) return { problems: [], landed: "new" };
      return { problems: [`restore left neither the old nor the new database: ${now}`] };
    },
  },

  erase: {
    estimate: 400,
    async prepare(run) {
      // Something worth erasing: the big backup when the data is small.
      const held = query(run.db, "SELECT count(*) AS n FROM transactions")[0].n;
      if (held < 1000) {
        const restored = await run.restore();
        if (!restored.restored) throw new Error("the restore before an erase failed");
      }
      return { old: fingerprint(run.db) };
    },
    fire: (run) => run.kesto.op("settings/clearAllData"),
    verify(run, before) {
      const now = fingerprint(run.db);
      if (now === before.old) return { problems: [], landed: "old" };
      const counts = JSON.parse(now);
      const erased = ERASED_TABLES.every((t) => counts[t] === (t === "categories" ? run.defaultCategories : 0));
      if (erased) return { problems: [], landed: "erased" };
      return { problems: [`erase is partial: ${now}`] };
    },
  },

  settings: {
    estimate: 40,
    async prepare(run) {
      const old = storedSettings(run);
      const next = {};
      for (const [key, value] of Object.entries(old)) {
        if (typeof value === "boolean") {
          next[key] = !value;
        } else if (SETTINGS_CHOICES[key]) {
          const choices = SETTINGS_CHOICES[key];
          next[key] = choices[(choices.indexOf(value) + 1) % choices.length];
        }
      }
      return { old, next };
    },
    fire: (run, before) => run.kesto.op("settings/save", before.next),
    verify(run, before) {
      const problems = [];
      let stored;
      try {
        stored = storedSettings(run);
      } catch (error) {
        return { problems: [`settings.json does not parse: ${error.message}`] };
      }
      let changed = 0;
      for (const key of Object.keys(before.next)) {
        const value = stored[key];
        if (value === before.next[key]) changed++;
        else if (value !== before.old[key]) problems.push(`setting ${key} is ${JSON.stringify(value)}`);
      }
      // The import reads these two from the database: they must match the file.
      const mirrored = Object.fromEntries(
        query(run.db, "SELECT key, value FROM settings WHERE key IN ('base_currency', 'llm_model')").map((r) => [r.key, r.value]),
      );
      for (const [file, db] of [
        ["baseCurrency", "base_currency"],
        ["model", "llm_model"],
      ]) {
        const explicit = readSettingsFile(run)[file];
        if (explicit !== undefined && mirrored[db] !== explicit) {
          problems.push(`database setting ${db} is ${JSON.stringify(mirrored[db] ?? null)}, settings.json says ${JSON.stringify(explicit)}`);
        }
      }
      const keys = Object.keys(before.next).length;
      return { problems, landed: changed === 0 ? "old" : changed === keys ? "new" : "partly" };
    },
  },
};

// ---- one kill ------------------------------------------------------------------------------

function tally(figures, name) {
  return (figures.perOperation[name] ??= { kills: 0, before: 0, mid: 0, after: 0, traces: 0, landed: {} });
}

async function killOnce(run, name, figures) {
  const operation = operations[name];
  const before = await operation.prepare(run);
  const temporaryBefore = interruptedWrites(run.dataDir).temporaryFiles;
  const estimate = operation.estimate;
  // A window from a little before the call to a little after its usual end.
  const delay = -0.1 * estimate + run.random() * 1.3 * estimate;
  let phase = "before";
  let duration = null;
  if (delay >= 0) {
    const fired = operation.fire(run, before);
    const { started, answer } = fired.answer ? fired : { started: Promise.resolve(), answer: fired };
    answer.catch(() => {}); // the kill ends the request
    await started;
    const t0 = performance.now();
    phase = "mid";
    answer.then(
      () => {
        if (phase === "mid") {
          phase = "after";
          duration = performance.now() - t0;
        }
      },
      () => {},
    );
    await sleep(delay);
  }
  const landedPhase = phase;
  phase = "killed";
  await run.kesto.kill();
  run.kesto = null;
  const traces = interruptedWrites(run.dataDir);

  await run.start();
  const problems = [...integrityProblems(run.db), ...importProblems(run.db), ...keyValueProblems(run.dataDir)];
  const checked = operation.verify(run, before);
  problems.push(...checked.problems);

  // Learn how long the operation takes (it grows with the data): from the calls that
  // finished, and a longer window after a kill that came before the operation's write.
  if (duration !== null) operation.estimate = 0.7 * operation.estimate + 0.3 * duration;
  else if (landedPhase === "mid" && ["absent", "old"].includes(checked.landed)) operation.estimate *= 1.1;

  const t = tally(figures, name);
  t.kills++;
  t[landedPhase]++;
  const newTemporary = traces.temporaryFiles.filter((n) => !temporaryBefore.includes(n));
  if (traces.hotJournal || traces.restoreAside || traces.databaseMissing || newTemporary.length > 0) t.traces++;
  if (traces.restoreAside && traces.databaseMissing) figures.restoreHalfway++;
  if (checked.landed) t.landed[checked.landed] = (t.landed[checked.landed] ?? 0) + 1;
  figures.temporaryFiles = Math.max(figures.temporaryFiles, traces.temporaryFiles.length);
  run.log(
    `${name.padEnd(8)} ${landedPhase.padEnd(6)} delay ${delay.toFixed(0).padStart(5)} ms` +
      ` ${checked.landed ?? ""}${traces.hotJournal ? " journal" : ""}${traces.restoreAside ? " aside" : ""}` +
      `${traces.databaseMissing ? " no-db" : ""}${newTemporary.length > 0 ? " temporary-file" : ""}`,
  );
  for (const problem of problems) figures.failures.push(`kill ${figures.kills + 1} (${name}, ${landedPhase}): ${problem}`);
  figures.kills++;
}

// Runs each operation once without a kill to learn how long it takes: the kill window.
async function calibrate(run) {
  for (const [name, operation] of Object.entries(operations)) {
    const before = await operation.prepare(run);
    const fired = operation.fire(run, before);
    const { started, answer } = fired.answer ? fired : { started: Promise.resolve(), answer: fired };
    await started;
    const t0 = performance.now();
    await answer;
    operation.estimate = performance.now() - t0;
    run.log(`${name} takes about ${operation.estimate.toFixed(0)} ms`);
  }
}

// Every operation the same number of times, in a random order.
function schedule(run) {
  const names = run.options.only ?? Object.keys(operations);
  const list = Array.from({ length: run.options.kills }, (_, i) => names[i % names.length]);
  for (let i = list.length - 1; i > 0; i--) {
    const j = Math.floor(run.random() * (i + 1));
    [list[i], list[j]] = [list[j], list[i]];
  }
  return list;
}

function report(run, figures, seconds) {
  console.log(`\nFault injection: ${figures.kills} kills in ${seconds.toFixed(0)} s (seed ${run.options.seed}, ` +
    `imports of ${run.options.rows} rows, backup of ${run.options.backupRows} rows, ` +
    `renames held ${run.options.slowRenamesMs} ms)`);
  console.log("operation  kills  before  mid  after  traces  outcome after restart");
  for (const [name, t] of Object.entries(figures.perOperation)) {
    const outcome = Object.entries(t.landed).map(([k, v]) => `${k} ${v}`).join(", ");
    console.log(
      `${name.padEnd(9)}  ${String(t.kills).padStart(5)}  ${String(t.before).padStart(6)}  ${String(t.mid).padStart(3)}` +
        `  ${String(t.after).padStart(5)}  ${String(t.traces).padStart(6)}  ${outcome}`,
    );
  }
  console.log("before/mid/after: the kill came before the call, while it was unanswered, or after its answer.");
  console.log("traces: kills that left an interrupted write on disk (a hot journal, a restore half-way,");
  console.log("        or a new temporary file of an atomic write).");
  console.log(`kills between the two moves of a restore (no kesto.db, only kesto.db.previous): ${figures.restoreHalfway}`);
  console.log(`most leftover temporary files seen at once: ${figures.temporaryFiles}`);
  console.log(`failures: ${figures.failures.length}`);
  for (const failure of figures.failures.slice(0, 50)) console.log(`  ${failure}`);
}

async function main() {
  const options = parseOptions(process.argv.slice(2));
  const fakes = await startFakeServices(options.rows);
  const run = new Run(options, fakes);
  const figures = { kills: 0, perOperation: {}, failures: [], temporaryFiles: 0, restoreHalfway: 0 };
  const started = performance.now();
  try {
    await makeBackup(run);
    run.log(`backup made after ${((performance.now() - started) / 1000).toFixed(1)} s`);
    await run.start();
    await calibrate(run);
    for (const name of schedule(run)) {
      await killOnce(run, name, figures);
      if (figures.kills % 25 === 0) console.error(`${figures.kills} kills, ${figures.failures.length} failures`);
    }
  } catch (error) {
    figures.failures.push(`the run stopped: ${error.stack ?? error}${run.kesto ? `\n${run.kesto.output}` : ""}`);
  } finally {
    await run.kesto?.stop();
    fakes.close();
    report(run, figures, (performance.now() - started) / 1000);
    if (options.keep || figures.failures.length > 0) console.log(`data kept in ${run.workDir}`);
    else rmSync(run.workDir, { recursive: true, force: true });
  }
  process.exitCode = figures.failures.length > 0 ? 1 : 0;
}

main().catch((error) => {
  console.error(error.stack ?? error);
  process.exitCode = 2;
});
