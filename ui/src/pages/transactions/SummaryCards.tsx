import type { CategorySpendingEntry, TransactionsState } from "../../bridge";

function Card({ label, value, tone }: { label: string; value: string; tone: string }) {
  return (
    <div className="rounded-lg border border-neutral-800 bg-neutral-900 p-4">
      <div className="text-xs text-neutral-400">{label}</div>
      <div className={`mt-1 text-lg font-semibold tabular-nums ${tone}`}>{value}</div>
    </div>
  );
}

export function SummaryCards({ summary }: { summary: TransactionsState["summary"] }) {
  return (
    <div className="mb-4 grid grid-cols-2 gap-3 md:grid-cols-5" aria-label="Summary">
      <Card label="Transactions" value={summary.transactions.toLocaleString("en-US")} tone="text-white" />
      <Card label="Spent" value={summary.spent.text} tone="text-rose-400" />
      <Card label="Income" value={summary.income.text} tone="text-emerald-400" />
      <Card label="Investments" value={summary.investments.text} tone="text-blue-400" />
      <Card label="Net" value={summary.net.text} tone={summary.net.value >= 0 ? "text-emerald-400" : "text-rose-400"} />
    </div>
  );
}

/** Spending per category as bars; a click narrows the list to that category. */
export function SpendingByCategory({
  entries,
  onPick,
}: {
  entries: CategorySpendingEntry[];
  onPick: (categoryId: string) => void;
}) {
  return (
    <div className="mb-4 rounded-lg border border-neutral-800 bg-neutral-900 p-4" aria-label="Spending by category">
      <div className="mb-3 text-sm font-medium text-neutral-200">Spending by category</div>
      <ul className="space-y-2">
        {entries.map((entry) => (
          <li key={entry.categoryId}>
            <button
              type="button"
              className="w-full text-left"
              onClick={() => onPick(entry.categoryId)}
            >
              <div className="flex justify-between text-xs text-neutral-300">
                <span>{entry.name}</span>
                <span className="tabular-nums">
                  {entry.amountText} · {entry.percentage.toFixed(1)}%
                </span>
              </div>
              <div className="mt-1 h-2 rounded bg-neutral-800">
                <div className="h-2 rounded" style={{ width: `${entry.percentage}%`, backgroundColor: entry.color }} />
              </div>
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
