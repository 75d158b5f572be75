import { useState } from "react";
import { Calendar, Landmark, Pencil, Trash2 } from "lucide-react";
import type { AccountStatementGroup } from "../../bridge";
import { Button } from "../../controls/Button";
import { cx } from "../../controls/cx";
import { run } from "./run";

function openTransactions(accountKey: string): void {
  run("import/openAccountTransactions", { accountKey });
}

function NameEditor({ group, onDone }: { group: AccountStatementGroup; onDone: () => void }) {
  const [name, setName] = useState(group.customName ?? "");
  const save = () => {
    run("import/setAccountName", { accountKey: group.accountKey, customName: name });
    onDone();
  };
  return (
    <div className="flex min-w-0 flex-1 items-center gap-2" onClick={(event) => event.stopPropagation()}>
      <input
        autoFocus
        aria-label="Account name"
        placeholder="Enter account name"
        maxLength={50}
        value={name}
        onChange={(event) => setName(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            save();
          } else if (event.key === "Escape") {
            // Cancels the name only; the window's own Escape action does not also run.
            event.preventDefault();
            event.stopPropagation();
            onDone();
          }
        }}
        className="h-8 min-w-0 flex-1 rounded-md border border-neutral-700 bg-neutral-950 px-2 text-sm text-neutral-100 outline-none focus:border-emerald-500"
      />
      <Button size="sm" variant="primary" onClick={save}>
        Save
      </Button>
      <Button size="sm" variant="ghost" onClick={onDone}>
        Cancel
      </Button>
    </div>
  );
}

function AccountGroup({ group }: { group: AccountStatementGroup }) {
  const [editing, setEditing] = useState(false);
  return (
    <li data-testid="account-group" className="overflow-hidden rounded-lg border border-neutral-800 bg-neutral-900">
      <div
        title={editing ? undefined : "View transactions"}
        onClick={() => {
          if (!editing) openTransactions(group.accountKey);
        }}
        className="flex cursor-pointer items-center gap-3 px-4 py-3 hover:bg-neutral-800/50"
      >
        <div className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-neutral-800 text-neutral-300">
          <Landmark className="h-4 w-4" aria-hidden />
        </div>
        <div className="min-w-0 flex-1">
          {editing ? (
            <NameEditor group={group} onDone={() => setEditing(false)} />
          ) : (
            <div className="flex items-center gap-1">
              {/* The group's own action for the keyboard; a click anywhere on the row does the same. */}
              <button
                type="button"
                data-testid="account-name"
                className="truncate rounded text-left text-sm font-semibold text-neutral-100 focus-visible:outline-2 focus-visible:outline-emerald-500"
              >
                {group.displayName}
              </button>
              <button
                type="button"
                title="Enter account name"
                aria-label="Enter account name"
                className="rounded p-1 text-neutral-500 hover:bg-neutral-700 hover:text-neutral-200"
                onClick={(event) => {
                  event.stopPropagation();
                  setEditing(true);
                }}
              >
                <Pencil className="h-3.5 w-3.5" aria-hidden />
              </button>
            </div>
          )}
          <p className="text-xs text-neutral-500">{group.summaryLabel}</p>
          {(group.currency || group.latestBalanceLabel) && (
            <p data-testid="account-balance" className="text-xs text-neutral-400">
              {group.currency}
              {group.currency && group.latestBalanceLabel ? " · " : ""}
              {group.latestBalanceLabel && `Closing balance ${group.latestBalanceLabel}`}
            </p>
          )}
        </div>
      </div>
      <ul className="border-t border-neutral-800">
        {group.periods.map((period) => (
          <li
            key={period.statementId}
            data-testid="account-period"
            onClick={() => openTransactions(group.accountKey)}
            className="group flex cursor-pointer items-center gap-3 border-b border-neutral-800/60 px-4 py-2 text-sm last:border-b-0 hover:bg-neutral-800/40"
          >
            <Calendar className="h-4 w-4 shrink-0 text-neutral-500" aria-hidden />
            <button
              type="button"
              className="min-w-0 flex-1 truncate rounded text-left text-neutral-200 focus-visible:outline-2 focus-visible:outline-emerald-500"
              onClick={(event) => {
                event.stopPropagation();
                openTransactions(group.accountKey);
              }}
            >
              {period.periodLabel}
            </button>
            {period.currency && <span className="shrink-0 text-xs text-neutral-400">{period.currency}</span>}
            <span
              data-testid="period-check"
              className={cx(
                "shrink-0 text-xs",
                period.balanceCheck === "balanced" && "text-emerald-400",
                period.balanceCheck === "off" && "text-red-400",
                period.balanceCheck !== "balanced" && period.balanceCheck !== "off" && "text-neutral-500",
              )}
            >
              {period.balanceCheckLabel}
            </span>
            <span className="shrink-0 text-xs text-neutral-500 tabular-nums">{period.transactionCount} transactions</span>
            <button
              type="button"
              title="Delete this import and all its transactions"
              aria-label="Delete this import and all its transactions"
              className="rounded p-1 text-neutral-500 hover:bg-red-500/10 hover:text-red-400"
              onClick={(event) => {
                event.stopPropagation();
                run("import/deleteImportPeriod", { statementId: period.statementId });
              }}
            >
              <Trash2 className="h-4 w-4" aria-hidden />
            </button>
          </li>
        ))}
      </ul>
    </li>
  );
}

/** Every account that statements were filed under, with its statement periods. */
export function AccountHistory({ groups }: { groups: AccountStatementGroup[] }) {
  return (
    <section aria-labelledby="account-history-title" className="mt-10">
      <h2 id="account-history-title" className="mb-3 text-lg font-semibold text-neutral-100">
        Import History by Account
      </h2>
      {groups.length === 0 ? (
        <p className="text-sm text-neutral-500">No statements imported yet</p>
      ) : (
        <ul className="space-y-3">
          {groups.map((group) => (
            <AccountGroup key={group.accountKey} group={group} />
          ))}
        </ul>
      )}
    </section>
  );
}
