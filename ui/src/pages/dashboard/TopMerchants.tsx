import type { DashboardMerchant } from "../../bridge";

/** The ten merchants with the most spending in the period; each leads to its transactions. */
export function TopMerchants({
  merchants,
  isLoading,
  onPick,
}: {
  merchants: DashboardMerchant[];
  isLoading: boolean;
  onPick: (merchant: string) => void;
}) {
  if (merchants.length === 0 && !isLoading) return null;
  return (
    <section className="rounded-xl border border-neutral-800 bg-neutral-900 p-5" aria-labelledby="merchants-card-title">
      <h2 id="merchants-card-title" className="mb-4 text-base font-semibold text-neutral-100">
        Top Merchants
      </h2>
      {merchants.length === 0 ? (
        <div className="space-y-3" aria-busy="true">
          {Array.from({ length: 5 }, (_, i) => (
            <div key={i} className="h-10 animate-pulse rounded-md bg-neutral-800/70" />
          ))}
        </div>
      ) : (
        <ul className="space-y-1" aria-label="Merchants">
          {merchants.map((m) => (
            <li key={m.merchant}>
              <button
                type="button"
                onClick={() => onPick(m.merchant)}
                className="flex w-full items-center gap-3 rounded-md px-2 py-2 text-left transition-colors hover:bg-neutral-800/60"
              >
                <span className="min-w-0 flex-1">
                  <span className="block truncate text-sm text-neutral-200">{m.merchant}</span>
                  <span className="block text-xs text-neutral-500">{m.transactionCount} charges</span>
                </span>
                <span className="shrink-0 text-sm tabular-nums text-neutral-300">{m.totalAmountText}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
