import { Cell, Pie, PieChart, Tooltip, type TooltipContentProps } from "recharts";
import type { DashboardCategorySlice } from "../bridge";
import { cx } from "../controls/cx";
import { barShare, ringSize } from "./chartLayout";
import { CHART_ANIMATION_MS, chartColors, tooltipBoxStyle } from "./chartTheme";
import { useElementWidth } from "./useElementWidth";

export interface SpendingByCategoryChartProps {
  entries: DashboardCategorySlice[];
  totalText: string;
  isLoading: boolean;
  /** Ring above the list, for a narrow dashboard. */
  stacked: boolean;
  onPick: (categoryId: string) => void;
}

function SliceTooltip({ active, payload }: TooltipContentProps) {
  const slice = payload?.[0]?.payload as DashboardCategorySlice | undefined;
  if (!active || !slice) return null;
  return (
    <div style={tooltipBoxStyle} data-testid="category-tooltip">
      <div style={{ color: chartColors.chartTooltipLabel, fontWeight: 600 }}>{slice.categoryName}</div>
      <div style={{ color: chartColors.chartTooltipText }}>{slice.tooltipText}</div>
    </div>
  );
}

/** Spending of the period per category: a ring with the total in its centre and a ranked list. */
export function SpendingByCategoryChart({ entries, totalText, isLoading, stacked, onPick }: SpendingByCategoryChartProps) {
  const [bodyRef, bodyWidth] = useElementWidth<HTMLDivElement>();
  if (entries.length === 0 && !isLoading) return null;

  const size = ringSize(bodyWidth, stacked);
  const largest = entries[0]?.amount ?? 0;

  return (
    <section className="rounded-xl border border-neutral-800 bg-neutral-900 p-5" aria-labelledby="category-card-title">
      <h2 id="category-card-title" className="mb-4 text-base font-semibold text-neutral-100">
        Spending by Category
      </h2>
      {entries.length === 0 ? (
        <div className="space-y-3" aria-busy="true">
          {Array.from({ length: 6 }, (_, i) => (
            <div key={i} className="h-8 animate-pulse rounded-md bg-neutral-800/70" />
          ))}
        </div>
      ) : (
        <div ref={bodyRef} className={cx("flex gap-6", stacked ? "flex-col items-center" : "items-start")}>
          <div className="relative shrink-0" style={{ width: size, height: size }} data-testid="category-ring">
            {size > 0 && (
              <PieChart width={size} height={size}>
                <Pie
                  data={entries}
                  dataKey="amount"
                  nameKey="categoryName"
                  innerRadius="62%"
                  outerRadius="92%"
                  paddingAngle={entries.length > 1 ? 1.5 : 0}
                  stroke="none"
                  startAngle={90}
                  endAngle={-270}
                  isAnimationActive
                  animationBegin={0}
                  animationDuration={CHART_ANIMATION_MS}
                  onClick={(_, index) => {
                    const slice = entries[index];
                    if (slice) onPick(slice.categoryId);
                  }}
                  className="cursor-pointer"
                >
                  {entries.map((slice) => (
                    <Cell key={slice.categoryId} fill={slice.categoryColor} />
                  ))}
                </Pie>
                <Tooltip content={SliceTooltip} isAnimationActive={false} wrapperStyle={{ zIndex: 50 }} />
              </PieChart>
            )}
            <div className="pointer-events-none absolute inset-0 flex flex-col items-center justify-center">
              <span className="text-xs text-neutral-500 [font-variant-caps:all-small-caps]">Total</span>
              <span className="text-base font-semibold tabular-nums text-neutral-100" data-testid="category-total">
                {totalText}
              </span>
            </div>
          </div>
          <ul
            className={cx("min-w-0 space-y-1 overflow-y-auto pr-1", stacked ? "w-full" : "flex-1")}
            style={{ maxHeight: stacked ? 240 : Math.max(size, 240) }}
            aria-label="Categories"
          >
            {entries.map((slice) => (
              <li key={slice.categoryId}>
                <button
                  type="button"
                  onClick={() => onPick(slice.categoryId)}
                  className="w-full rounded-md px-2 py-1.5 text-left transition-colors hover:bg-neutral-800/60"
                >
                  <div className="flex items-center justify-between gap-3 text-sm">
                    <span className="truncate text-neutral-200">{slice.categoryName}</span>
                    <span className="shrink-0 tabular-nums text-neutral-300">{slice.amountText}</span>
                  </div>
                  <div className="mt-1.5 h-1 rounded-full bg-neutral-800">
                    <div
                      className="h-1 rounded-full"
                      style={{ width: `${barShare(slice.amount, largest)}%`, backgroundColor: slice.categoryColor }}
                    />
                  </div>
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
    </section>
  );
}
