import { ShieldAlert } from "lucide-react";
import { fireOp, useArea } from "../bridge";
import { Button } from "../controls/Button";

/** A required update: covers the whole window until the program is replaced. */
export function UpdateOverlay() {
  const { view } = useArea("updateNotice");
  if (!view.showOverlay) return null;
  return (
    <div
      role="alertdialog"
      aria-modal="true"
      aria-labelledby="update-overlay-title"
      className="fixed inset-0 z-[1000] flex items-center justify-center bg-neutral-950/95 p-6 backdrop-blur-sm"
    >
      <div className="w-full max-w-md rounded-xl border border-neutral-800 bg-neutral-900 p-6 text-center shadow-2xl">
        <ShieldAlert className="mx-auto mb-4 h-10 w-10 text-amber-400" aria-hidden />
        <h2 id="update-overlay-title" className="text-lg font-semibold text-neutral-100">
          {view.title}
        </h2>
        {view.message && <p className="mt-2 text-sm text-neutral-400">{view.message}</p>}
        {view.showAction && (
          <Button
            variant="primary"
            className="mt-6 w-full"
            disabled={view.actionDisabled}
            onClick={() => fireOp("updateNotice/runUpdateAction", {})}
          >
            {view.actionLabel}
          </Button>
        )}
        {view.statusLine && <p className="mt-3 text-sm text-red-400">{view.statusLine}</p>}
      </div>
    </div>
  );
}
