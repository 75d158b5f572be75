import { CalendarSearch } from "lucide-react";
import type { DashboardLatestData } from "../../bridge";
import { Button } from "../../controls/Button";

/** Shown while the chosen period holds nothing but another does: where the newest rows are. */
export function LatestDataNotice({
  periodLabel,
  latest,
  onShow,
}: {
  periodLabel: string;
  latest: DashboardLatestData;
  onShow: () => void;
}) {
  return (
    <div
      role="status"
      className="flex flex-wrap items-center gap-3 rounded-xl border border-neutral-800 bg-neutral-900 px-5 py-4"
      data-testid="latest-data-notice"
    >
      <CalendarSearch className="h-5 w-5 shrink-0 text-neutral-400" aria-hidden />
      <p className="min-w-0 flex-1 text-sm text-neutral-300">
        No transactions in {periodLabel}. Your latest transactions are in {latest.label}.
      </p>
      <Button variant="primary" size="sm" onClick={onShow}>
        Show {latest.label}
      </Button>
    </div>
  );
}
