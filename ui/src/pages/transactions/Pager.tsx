import { fireOp, type TransactionsState } from "../../bridge";
import { Button } from "../../controls/Button";

export function Pager({ state }: { state: TransactionsState }) {
  if (state.totalPages <= 1) return null;
  const go = (page: number) => fireOp("transactions/setPage", { page });
  return (
    <div className="mt-3 flex items-center justify-between text-sm text-neutral-400">
      <span>
        Showing {state.rangeStart}–{state.rangeEnd} of {state.filteredCount}
      </span>
      <div className="flex items-center gap-2">
        <Button size="sm" variant="outline" disabled={state.page <= 1} onClick={() => go(state.page - 1)}>
          Previous
        </Button>
        <span>
          {state.page} of {state.totalPages}
        </span>
        <Button size="sm" variant="outline" disabled={state.page >= state.totalPages} onClick={() => go(state.page + 1)}>
          Next
        </Button>
      </div>
    </div>
  );
}
