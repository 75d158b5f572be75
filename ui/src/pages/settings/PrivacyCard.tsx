import { useCallback, useEffect, useId, useState } from "react";
import { Plus, RotateCw, X } from "lucide-react";
import { callOp, describe, logLine, type OutsideRequestEntry } from "../../bridge";
import { Button } from "../../controls/Button";
import { SettingsCard, SettingsRow } from "./SettingsCard";

function byteLabel(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

/** The user's names and addresses to always mask, kept in the settings file. */
function AlwaysMaskList() {
  const inputId = useId();
  const [entries, setEntries] = useState<string[]>([]);
  const [draft, setDraft] = useState("");
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let open = true;
    callOp("privacy/loadAlwaysMask", {})
      .then((list) => {
        if (open) setEntries(list.entries);
      })
      .catch((e: unknown) => logLine(`[Settings] loading the list to always mask failed: ${describe(e)}`));
    return () => {
      open = false;
    };
  }, []);

  const save = (next: string[]) => {
    callOp("privacy/saveAlwaysMask", { entries: next })
      .then((list) => {
        setEntries(list.entries);
        setError(null);
        setDraft("");
      })
      .catch((e: unknown) => setError(describe(e)));
  };

  return (
    <SettingsRow label="Names and addresses to always mask" htmlFor={inputId}>
      <p className="text-xs text-neutral-500">
        Masked in every statement before it is sent to the model. Kept on this computer only.
      </p>
      <form
        className="flex gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          save([...entries, draft]);
        }}
      >
        <input
          id={inputId}
          value={draft}
          maxLength={120}
          onChange={(event) => setDraft(event.target.value)}
          placeholder="e.g. Jane Q. Public"
          className="h-10 min-w-0 flex-1 rounded-lg border border-neutral-700 bg-neutral-950 px-3 text-sm text-neutral-100 placeholder:text-neutral-600"
        />
        <Button type="submit" variant="secondary" disabled={draft.trim() === ""}>
          <Plus className="h-4 w-4" aria-hidden />
          Add
        </Button>
      </form>
      {error && (
        <p role="alert" className="text-xs text-red-400">
          {error}
        </p>
      )}
      {entries.length > 0 && (
        <ul aria-label="Always masked" className="space-y-1">
          {entries.map((entry) => (
            <li
              key={entry}
              className="flex items-center justify-between rounded-md bg-neutral-800/60 px-3 py-1.5 text-sm text-neutral-200"
            >
              <span className="truncate">{entry}</span>
              <Button
                variant="ghost"
                size="icon"
                aria-label={`Remove ${entry}`}
                title="Remove"
                onClick={() => save(entries.filter((e) => e !== entry))}
              >
                <X className="h-4 w-4" aria-hidden />
              </Button>
            </li>
          ))}
        </ul>
      )}
    </SettingsRow>
  );
}

/** Every request to another machine of the last 30 days: when, where, why and how much. */
function OutsideRequests() {
  const [requests, setRequests] = useState<OutsideRequestEntry[] | null>(null);
  const load = useCallback(() => {
    callOp("privacy/listOutsideRequests", {})
      .then(setRequests)
      .catch((e: unknown) => logLine(`[Settings] loading the outside requests failed: ${describe(e)}`));
  }, []);
  useEffect(load, [load]);

  return (
    <SettingsRow label="Requests that left this computer (last 30 days)">
      <div className="flex items-center justify-between gap-2">
        <p className="text-xs text-neutral-500">Only where and why; never what was in them.</p>
        <Button size="sm" variant="ghost" onClick={load}>
          <RotateCw className="h-3.5 w-3.5" aria-hidden />
          Refresh
        </Button>
      </div>
      {requests === null ? null : requests.length === 0 ? (
        <p className="text-sm text-neutral-500">No requests in the last 30 days.</p>
      ) : (
        <div className="max-h-80 overflow-auto rounded-lg border border-neutral-800">
          <table aria-label="Outside requests" className="w-full text-left text-xs">
            <thead className="sticky top-0 bg-neutral-900 text-neutral-400">
              <tr>
                <th className="px-3 py-2 font-medium">Time</th>
                <th className="px-3 py-2 font-medium">Destination</th>
                <th className="px-3 py-2 font-medium">Purpose</th>
                <th className="px-3 py-2 text-right font-medium">Sent</th>
                <th className="px-3 py-2 text-right font-medium">Received</th>
              </tr>
            </thead>
            <tbody className="divide-y divide-neutral-800 text-neutral-200">
              {requests.map((r, index) => (
                <tr key={`${r.atMs}-${index}`} data-testid="outside-request">
                  <td className="px-3 py-1.5 whitespace-nowrap">{new Date(r.atMs).toLocaleString()}</td>
                  <td className="px-3 py-1.5 break-all">{r.host}</td>
                  <td className="px-3 py-1.5">{r.purpose}</td>
                  <td className="px-3 py-1.5 text-right tabular-nums">{byteLabel(r.bytesSent)}</td>
                  <td className="px-3 py-1.5 text-right tabular-nums">{byteLabel(r.bytesReceived)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </SettingsRow>
  );
}

/** Whether the model may suggest categories for bank-file rows, from their merchant names alone. */
function BankCategorySuggestions() {
  const inputId = useId();
  const [enabled, setEnabled] = useState<boolean | null>(null);

  useEffect(() => {
    let open = true;
    callOp("privacy/loadBankCategorySuggestions", {})
      .then((answer) => {
        if (open) setEnabled(answer.enabled);
      })
      .catch((e: unknown) => logLine(`[Settings] loading the category suggestion choice failed: ${describe(e)}`));
    return () => {
      open = false;
    };
  }, []);

  return (
    <SettingsRow label="Bank files">
      <label htmlFor={inputId} className="flex items-start gap-2 text-sm text-neutral-200">
        <input
          id={inputId}
          type="checkbox"
          className="mt-0.5 h-4 w-4 accent-emerald-500"
          disabled={enabled === null}
          checked={enabled ?? false}
          onChange={(event) => {
            const wanted = event.target.checked;
            setEnabled(wanted);
            callOp("privacy/saveBankCategorySuggestions", { enabled: wanted })
              .then((answer) => setEnabled(answer.enabled))
              .catch((e: unknown) => {
                setEnabled(!wanted);
                logLine(`[Settings] saving the category suggestion choice failed: ${describe(e)}`);
              });
          }}
        />
        <span>
          Let the model suggest categories for bank-file rows no rule places
          <span className="block text-xs text-neutral-500">
            Only the merchant names are sent, never amounts, dates or accounts. Off: those rows stay Uncategorized.
          </span>
        </span>
      </label>
    </SettingsRow>
  );
}

export function PrivacyCard() {
  return (
    <SettingsCard title="Privacy">
      <AlwaysMaskList />
      <BankCategorySuggestions />
      <OutsideRequests />
    </SettingsCard>
  );
}
