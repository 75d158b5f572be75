import type { ImportFileEntry } from "../../bridge";
import { Button } from "../../controls/Button";
import { run } from "./run";

const WORKING = new Set(["extracting", "parsing"]);

/** How far the model has read a statement, and how much of it is sent, while it reads. */
export function FileProgress({ entry }: { entry: ImportFileEntry }) {
  const progress = entry.processingState === "parsing" ? entry.progress : null;
  if (!progress) return null;
  return (
    <div className="mt-1 text-xs text-neutral-400">
      <p data-testid="file-progress" className="tabular-nums" aria-live="polite">
        {progress.label}
      </p>
      {progress.sizeLabel && <p data-testid="file-size-estimate">{progress.sizeLabel}</p>}
    </div>
  );
}

/** Stops the work on a file being read; nothing of it is kept. */
export function CancelFileButton({ entry }: { entry: ImportFileEntry }) {
  if (!WORKING.has(entry.processingState)) return null;
  return (
    <Button
      size="sm"
      variant="outline"
      onClick={(event) => {
        event.stopPropagation();
        run("import/cancelFile", { id: entry.id });
      }}
    >
      Cancel
    </Button>
  );
}
