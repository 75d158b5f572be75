import { fireOp, type TransactionsState } from "../../bridge";
import { Button } from "../../controls/Button";

export function BottomBars({ state }: { state: TransactionsState }) {
  const prompt = state.merchantRulePrompt;
  if (!prompt && !state.pendingDelete) return null;
  return (
    <div className="pointer-events-none fixed inset-x-0 bottom-6 z-40 flex flex-col items-center gap-2">
      {prompt && (
        <div role="status" className="pointer-events-auto flex items-center gap-3 rounded-lg border border-neutral-700 bg-neutral-900 px-4 py-2 text-sm text-neutral-200 shadow-lg">
          <span>
            Always categorize <strong>{prompt.merchantNormalized}</strong> as <strong>{prompt.categoryName}</strong>?
          </span>
          <Button
            size="sm"
            variant="primary"
            onClick={() =>
              fireOp("transactions/saveRuleFromPrompt", {
                merchantNormalized: prompt.merchantNormalized,
                categoryId: prompt.categoryId,
              })
            }
          >
            Yes
          </Button>
          <Button size="sm" variant="ghost" onClick={() => fireOp("transactions/dismissRulePrompt", {})}>
            No
          </Button>
        </div>
      )}
      {state.pendingDelete && (
        <div role="status" className="pointer-events-auto flex items-center gap-3 rounded-lg border border-neutral-700 bg-neutral-900 px-4 py-2 text-sm text-neutral-200 shadow-lg">
          <span>Transaction deleted</span>
          <Button size="sm" variant="outline" onClick={() => fireOp("transactions/undoDelete", {})}>
            Undo
          </Button>
        </div>
      )}
    </div>
  );
}
