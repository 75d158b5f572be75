import { useEffect, useState } from "react";
import { Eye } from "lucide-react";
import { callOp, describe, logLine, type SentStatement } from "../../bridge";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";

type Loaded = { state: "loading" } | { state: "none" } | { state: "failed"; message: string } | { state: "shown"; sent: SentStatement };

function pageList(pages: number[]): string {
  return pages.join(", ");
}

/** The exact text the statement's extraction sent to the model, masked spans highlighted. */
export function WhatWasSentDialog({ statementId, onClose }: { statementId: string; onClose: () => void }) {
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });

  useEffect(() => {
    let open = true;
    callOp("privacy/whatWasSent", { statementId })
      .then((sent) => {
        if (open) setLoaded(sent ? { state: "shown", sent } : { state: "none" });
      })
      .catch((error: unknown) => {
        logLine(`[Import] privacy/whatWasSent failed: ${describe(error)}`);
        if (open) setLoaded({ state: "failed", message: describe(error) });
      });
    return () => {
      open = false;
    };
  }, [statementId]);

  return (
    <Modal title="What was sent" onClose={onClose} width="lg">
      {loaded.state === "loading" && <p className="text-sm text-neutral-400">Loading…</p>}
      {loaded.state === "none" && (
        <p className="text-sm text-neutral-400">Nothing was sent to the model for this statement.</p>
      )}
      {loaded.state === "failed" && <p className="text-sm text-red-400">{loaded.message}</p>}
      {loaded.state === "shown" && (
        <div className="space-y-3">
          <p className="text-xs text-neutral-400">
            Sent on {new Date(loaded.sent.sentAtMs).toLocaleString()}. Highlighted parts were masked before
            the text left this computer.
          </p>
          <ul aria-label="Masked items" className="flex flex-wrap gap-2">
            {loaded.sent.counts.length === 0 ? (
              <li className="text-xs text-neutral-500">Nothing needed masking.</li>
            ) : (
              loaded.sent.counts.map((c) => (
                <li
                  key={c.kind}
                  data-testid="mask-count"
                  className="rounded-full border border-amber-500/40 bg-amber-500/10 px-2.5 py-0.5 text-xs text-amber-300"
                >
                  {c.label}: {c.count}
                </li>
              ))
            )}
          </ul>
          <p className="text-xs text-neutral-400">
            {loaded.sent.droppedPages.length === 0
              ? "No pages were left out."
              : `Pages left out as boilerplate: ${pageList(loaded.sent.droppedPages)}`}
          </p>
          <pre
            data-testid="sent-text"
            className="max-h-96 overflow-auto rounded-lg border border-neutral-800 bg-neutral-950 p-3 font-mono text-xs whitespace-pre-wrap text-neutral-200"
          >
            {loaded.sent.pieces.map((piece, index) =>
              piece.kind ? (
                <mark key={index} data-kind={piece.kind} className="rounded bg-amber-500/25 px-0.5 text-amber-200">
                  {piece.text}
                </mark>
              ) : (
                <span key={index}>{piece.text}</span>
              ),
            )}
          </pre>
        </div>
      )}
    </Modal>
  );
}

/** A small button that opens the dialog of what was sent for a statement. */
export function WhatWasSentButton({ statementId }: { statementId: string }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button
        size="sm"
        variant="ghost"
        onClick={(event) => {
          event.stopPropagation();
          setOpen(true);
        }}
        onKeyDown={(event) => event.stopPropagation()}
      >
        <Eye className="h-3.5 w-3.5" aria-hidden />
        What was sent
      </Button>
      {open && <WhatWasSentDialog statementId={statementId} onClose={() => setOpen(false)} />}
    </>
  );
}
