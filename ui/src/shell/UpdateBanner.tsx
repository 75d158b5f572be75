import { X } from "lucide-react";
import { fireOp, useArea } from "../bridge";
import { Button } from "../controls/Button";

/** An optional update notice, above the page header, until it is dismissed. */
export function UpdateBanner() {
  const { view } = useArea("updateNotice");
  if (!view.showBanner) return null;
  return (
    <div role="status" className="flex items-center gap-3 border-b border-emerald-500/30 bg-emerald-500/10 px-4 py-2.5 lg:px-8">
      <div className="min-w-0 flex-1">
        <p className="text-sm font-medium text-emerald-100">{view.title}</p>
        {view.message && <p className="text-xs text-emerald-200/80">{view.message}</p>}
        {view.statusLine && <p className="text-xs text-red-300">{view.statusLine}</p>}
      </div>
      {view.showAction && (
        <Button
          variant="primary"
          size="sm"
          disabled={view.actionDisabled}
          onClick={() => fireOp("updateNotice/runUpdateAction", {})}
        >
          {view.actionLabel}
        </Button>
      )}
      {view.showDismiss && (
        <Button
          variant="ghost"
          size="icon"
          aria-label="Dismiss"
          title="Dismiss"
          onClick={() => fireOp("updateNotice/dismissUpdateNotice", {})}
        >
          <X className="h-4 w-4" aria-hidden />
        </Button>
      )}
    </div>
  );
}
