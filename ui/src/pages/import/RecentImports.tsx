import type { ReactNode } from "react";
import { Calendar, Eraser, FileText, RotateCw, Trash2 } from "lucide-react";
import type { RecentStatement } from "../../bridge";
import { Button } from "../../controls/Button";
import { cx } from "../../controls/cx";
import { run } from "./run";
import { WhatWasSentButton } from "./WhatWasSent";

const NO_KEY_TOOLTIP = "API key not configured. Go to Settings to add your Anthropic API key.";

function IconButton({
  label,
  tooltip,
  disabled = false,
  danger = false,
  onClick,
  children,
}: {
  label: string;
  tooltip: string;
  disabled?: boolean;
  danger?: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    // The wrapper keeps the tooltip of a disabled button, which gets no pointer events.
    <span title={tooltip}>
      <button
        type="button"
        aria-label={label}
        disabled={disabled}
        onClick={onClick}
        className={cx(
          "rounded-md p-1.5 text-neutral-400 transition-colors disabled:cursor-not-allowed disabled:opacity-40",
          danger ? "hover:bg-red-500/10 hover:text-red-400" : "hover:bg-neutral-700 hover:text-neutral-100",
        )}
      >
        {children}
      </button>
    </span>
  );
}

function RecentRow({ statement, keyUsable }: { statement: RecentStatement; keyUsable: boolean }) {
  const id = statement.statementId;
  return (
    <li
      data-testid="recent-import"
      className="group flex items-center gap-3 rounded-lg border border-neutral-800 bg-neutral-900 px-4 py-3"
    >
      <FileText className="h-5 w-5 shrink-0 text-neutral-500" aria-hidden />
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-medium text-neutral-100" title={statement.fileName}>
          {statement.fileName}
        </p>
        <p className="flex flex-wrap items-center gap-x-1.5 text-xs text-neutral-500">
          <span>{statement.institutionLabel}</span>
          <span aria-hidden>·</span>
          <span>{statement.transactionCountLabel}</span>
          <span aria-hidden>·</span>
          <span className="inline-flex items-center gap-1">
            <Calendar className="h-3 w-3" aria-hidden />
            {statement.dateLabel}
          </span>
        </p>
      </div>
      <WhatWasSentButton statementId={id} />
      <div className="flex shrink-0 items-center gap-0.5 opacity-0 transition-opacity group-focus-within:opacity-100 group-hover:opacity-100">
        <IconButton
          label="Re-import"
          tooltip={keyUsable ? "Re-import" : NO_KEY_TOOLTIP}
          disabled={!keyUsable}
          onClick={() => run("import/reimportStatement", { statementId: id })}
        >
          <RotateCw className="h-4 w-4" aria-hidden />
        </IconButton>
        {statement.hasTransactions && (
          <IconButton
            label="Delete transactions"
            tooltip="Delete transactions"
            onClick={() => run("import/deleteStatementTransactions", { statementId: id })}
          >
            <Eraser className="h-4 w-4" aria-hidden />
          </IconButton>
        )}
        <IconButton label="Delete" tooltip="Delete" danger onClick={() => run("import/deleteStatement", { statementId: id })}>
          <Trash2 className="h-4 w-4" aria-hidden />
        </IconButton>
      </div>
    </li>
  );
}

/** The ten newest imports, with re-import and the deletions. */
export function RecentImports({ statements, keyUsable }: { statements: RecentStatement[]; keyUsable: boolean }) {
  return (
    <section aria-labelledby="recent-imports-title" className="mt-10">
      <div className="mb-3 flex items-center justify-between">
        <h2 id="recent-imports-title" className="text-lg font-semibold text-neutral-100">
          Recent Imports
        </h2>
        {statements.length > 0 && (
          <Button size="sm" variant="dangerOutline" onClick={() => run("import/deleteAllRecent", {})}>
            <Trash2 className="h-3.5 w-3.5" aria-hidden />
            Delete all
          </Button>
        )}
      </div>
      {statements.length === 0 ? (
        <p className="rounded-lg border border-dashed border-neutral-800 px-4 py-6 text-center text-sm text-neutral-500">
          No statements imported yet
        </p>
      ) : (
        <ul className="space-y-2">
          {statements.map((statement) => (
            <RecentRow key={statement.statementId} statement={statement} keyUsable={keyUsable} />
          ))}
        </ul>
      )}
    </section>
  );
}
