import { useEffect, useId, useState } from "react";
import { callOp, describe, logLine, type DatabaseStats } from "../../bridge";
import { Button } from "../../controls/Button";
import { SettingsCard } from "./SettingsCard";

const EMPTY_STATS: DatabaseStats = {
  totalStatements: 0,
  totalTransactions: 0,
  databaseSizeBytes: 0,
  databaseSizeText: "Unknown",
};

const CONFIRM_WORD = "DELETE";

function StatRow({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex items-center justify-between py-1.5 text-sm">
      <dt className="text-neutral-400">{label}</dt>
      <dd className="font-medium text-neutral-100 tabular-nums">{value}</dd>
    </div>
  );
}

function ActionRow({ title, explanation, busy, onClick }: { title: string; explanation: string; busy: boolean; onClick: () => void }) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div className="min-w-0">
        <p className="text-sm font-medium text-neutral-200">{title}</p>
        <p className="truncate text-xs text-neutral-500">{explanation}</p>
      </div>
      <Button variant="outline" size="sm" disabled={busy} onClick={onClick}>
        {title}
      </Button>
    </div>
  );
}

export function DataManagementCard() {
  const [dbStats, setDbStats] = useState<DatabaseStats>(EMPTY_STATS);
  const [busy, setBusy] = useState(false);
  const [showClearInput, setShowClearInput] = useState(false);
  const [clearConfirmText, setClearConfirmText] = useState("");
  const confirmId = useId();

  useEffect(() => {
    let open = true;
    callOp("settings/loadDatabaseStats", {})
      .then((stats) => {
        if (open) setDbStats(stats);
      })
      .catch((error: unknown) => logLine(`[Settings] reading the database figures failed: ${describe(error)}`));
    return () => {
      open = false;
    };
  }, []);

  // The core shows every failure itself; the page only keeps one flow running at a time.
  const run = async (flow: () => Promise<unknown>, name: string) => {
    setBusy(true);
    try {
      await flow();
    } catch (error) {
      logLine(`[Settings] ${name} failed: ${describe(error)}`);
    } finally {
      setBusy(false);
    }
  };

  return (
    <SettingsCard title="Data Management">
      <div className="rounded-lg border border-neutral-800 bg-neutral-950/60 px-4 py-2">
        <p className="pt-1 pb-1 text-sm font-medium text-neutral-200">Database Stats</p>
        <dl aria-label="Database Stats">
          <StatRow label="Total statements" value={String(dbStats.totalStatements)} />
          <StatRow label="Total transactions" value={String(dbStats.totalTransactions)} />
          <StatRow label="Database size" value={dbStats.databaseSizeText} />
        </dl>
      </div>

      <ActionRow
        title="Export Backup"
        explanation="Export the entire database to a file"
        busy={busy}
        onClick={() => void run(() => callOp("settings/exportBackup", {}), "export backup")}
      />
      <ActionRow
        title="Import Backup"
        explanation="Replace current data with a backup file"
        busy={busy}
        onClick={() => void run(() => callOp("settings/importBackup", {}), "import backup")}
      />
      <ActionRow
        title="Export Transactions as CSV"
        explanation="Export all transactions to a CSV file"
        busy={busy}
        onClick={() => void run(() => callOp("settings/exportTransactionsCsv", {}), "export CSV")}
      />

      <div className="rounded-lg border border-red-500/30 bg-red-500/5 p-4">
        <div className="flex items-center justify-between gap-4">
          <div className="min-w-0">
            <p className="text-sm font-medium text-red-400">Clear All Data</p>
            <p className="text-xs text-neutral-500">Permanently delete all data. This cannot be undone.</p>
          </div>
          {!showClearInput && (
            <Button variant="dangerOutline" size="sm" onClick={() => setShowClearInput(true)}>
              Clear All Data
            </Button>
          )}
        </div>
        {showClearInput && (
          <div className="mt-3 space-y-2">
            <label htmlFor={confirmId} className="block text-xs text-neutral-400">
              Type DELETE to confirm
            </label>
            <div className="flex items-center gap-2">
              <input
                id={confirmId}
                value={clearConfirmText}
                onChange={(event) => setClearConfirmText(event.target.value)}
                placeholder={CONFIRM_WORD}
                autoComplete="off"
                spellCheck={false}
                className="h-8 min-w-0 flex-1 rounded-lg border border-neutral-700 bg-neutral-950 px-3 text-sm text-neutral-100 placeholder:text-neutral-600 focus:border-red-500 focus:outline-none"
              />
              <Button
                variant="danger"
                size="sm"
                disabled={busy || clearConfirmText !== CONFIRM_WORD}
                onClick={() => void run(() => callOp("settings/clearAllData", {}), "clear all data")}
              >
                Clear All Data
              </Button>
            </div>
          </div>
        )}
      </div>
    </SettingsCard>
  );
}
