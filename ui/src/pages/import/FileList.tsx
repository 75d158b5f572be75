import type { ReactNode } from "react";
import { CircleCheck, CircleHelp, CircleX, Clock, FileText, LoaderCircle, TriangleAlert, X } from "lucide-react";
import type { ImportFileEntry } from "../../bridge";
import { Button } from "../../controls/Button";
import { cx } from "../../controls/cx";
import { BankFileQuestionButton } from "./BankFileQuestion";
import { CancelFileButton, FileProgress } from "./FileProgress";
import { run } from "./run";
import { WhatWasSentButton } from "./WhatWasSent";

export function openReview(fileIds: string[]): void {
  run("import/openReview", { fileIds });
}

function StateGlyph({ entry, isProcessing }: { entry: ImportFileEntry; isProcessing: boolean }) {
  const common = "h-5 w-5 shrink-0";
  switch (entry.processingState) {
    case "pending":
      return isProcessing ? (
        <Clock className={cx(common, "text-neutral-400")} aria-hidden />
      ) : (
        <FileText className={cx(common, "text-neutral-400")} aria-hidden />
      );
    case "extracting":
      return <LoaderCircle className={cx(common, "animate-spin text-emerald-400")} aria-hidden />;
    case "parsing":
      return <LoaderCircle className={cx(common, "animate-spin text-violet-400")} aria-hidden />;
    case "done":
      return <CircleCheck className={cx(common, "text-emerald-400")} aria-hidden />;
    case "error":
      return <CircleX className={cx(common, "text-red-400")} aria-hidden />;
    case "duplicate":
      return <TriangleAlert className={cx(common, "text-amber-400")} aria-hidden />;
    case "question":
      return <CircleHelp className={cx(common, "text-amber-400")} aria-hidden />;
    case "cancelled":
      return <CircleX className={cx(common, "text-neutral-500")} aria-hidden />;
  }
}

const REMOVABLE = new Set(["pending", "duplicate", "error", "question", "cancelled"]);
const MESSAGE_TONE: Partial<Record<ImportFileEntry["processingState"], string>> = {
  duplicate: "text-amber-400",
  question: "text-amber-400",
  cancelled: "text-neutral-400",
};

function FileRow({ entry, isProcessing }: { entry: ImportFileEntry; isProcessing: boolean }) {
  const summary = entry.processingState === "done" ? entry.parsedSummary : null;
  const showLabel = !(entry.processingState === "pending" && !isProcessing);
  const removable = !isProcessing && REMOVABLE.has(entry.processingState);

  let details: ReactNode = null;
  if (summary) {
    details = (
      <p className="mt-1 flex flex-wrap gap-x-3 text-xs text-neutral-400">
        <span>{summary.institution || "Unknown"}</span>
        <span>
          Period: {summary.periodStart} – {summary.periodEnd}
        </span>
        <span>{summary.transactionCount} transactions found</span>
        <span className="font-medium text-emerald-400">Click to review</span>
      </p>
    );
  }

  const content = (
    <>
      <div className="flex items-center gap-3">
        <StateGlyph entry={entry} isProcessing={isProcessing} />
        <span className="min-w-0 flex-1 truncate text-sm font-medium text-neutral-100" title={entry.file.name}>
          {entry.file.name}
        </span>
        <span className="shrink-0 text-xs text-neutral-500 tabular-nums">{entry.sizeLabel}</span>
        {showLabel && (
          <span data-testid="file-state" className="shrink-0 text-xs text-neutral-300">
            {entry.stateLabel}
          </span>
        )}
        <CancelFileButton entry={entry} />
        {removable && (
          <button
            type="button"
            aria-label="Remove"
            title="Remove"
            className="rounded p-1 text-neutral-500 hover:bg-neutral-800 hover:text-neutral-200"
            onClick={(event) => {
              event.stopPropagation();
              run("import/removeFile", { id: entry.id });
            }}
          >
            <X className="h-4 w-4" aria-hidden />
          </button>
        )}
      </div>
      <div className="pl-8">
        {details}
        <FileProgress entry={entry} />
        {entry.errorMessage && (
          <p className={cx("mt-1 text-xs", MESSAGE_TONE[entry.processingState] ?? "text-red-400")}>
            {entry.errorMessage}
          </p>
        )}
        {entry.statementId && (entry.processingState === "done" || entry.processingState === "error") && (
          <WhatWasSentButton statementId={entry.statementId} />
        )}
        <BankFileQuestionButton entry={entry} />
        {entry.processingState === "duplicate" && (
          <Button
            size="sm"
            variant="outline"
            className="mt-2"
            disabled={isProcessing}
            onClick={() => run("import/importAnyway", { id: entry.id })}
          >
            Import anyway
          </Button>
        )}
      </div>
    </>
  );

  const rowClass = "rounded-lg border border-neutral-800 bg-neutral-900 px-4 py-3";
  if (summary) {
    return (
      <li
        data-testid="import-file"
        role="button"
        tabIndex={0}
        className={cx(rowClass, "cursor-pointer hover:border-emerald-600/60 hover:bg-neutral-800/50")}
        onClick={() => openReview([entry.id])}
        onKeyDown={(event) => {
          if (event.target !== event.currentTarget) return;
          if (event.key === "Enter" || event.key === " ") {
            event.preventDefault();
            openReview([entry.id]);
          }
        }}
      >
        {content}
      </li>
    );
  }
  return (
    <li data-testid="import-file" className={rowClass}>
      {content}
    </li>
  );
}

/** The queue of statement files with their states and what can be done with each. */
export function FileList({ files, isProcessing }: { files: ImportFileEntry[]; isProcessing: boolean }) {
  const entries = files.filter((entry) => entry.importType === "pdf");
  if (entries.length === 0) return null;
  const doneIds = entries.filter((entry) => entry.processingState === "done").map((entry) => entry.id);
  const anyPending = entries.some((entry) => entry.processingState === "pending");

  return (
    <section aria-label="Files to import" className="mt-6">
      {doneIds.length > 1 && !isProcessing && (
        <div className="mb-3 flex justify-end">
          <Button variant="primary" onClick={() => openReview(doneIds)}>
            Review All
          </Button>
        </div>
      )}
      <ul className="space-y-2">
        {entries.map((entry) => (
          <FileRow key={entry.id} entry={entry} isProcessing={isProcessing} />
        ))}
      </ul>
      {anyPending && !isProcessing && (
        <div className="mt-4 flex justify-end">
          <Button variant="primary" onClick={() => run("import/processQueue", {})}>
            Process Statements
          </Button>
        </div>
      )}
    </section>
  );
}
