import { Bar, BarChart, CartesianGrid, ResponsiveContainer, Tooltip, XAxis, YAxis, type TooltipContentProps } from "recharts";
import type { DashboardMonth, DashboardSeriesEntry } from "../bridge";
import { CHART_ANIMATION_MS, chartColors, tooltipBoxStyle } from "./chartTheme";
import { axisTick, monthRecords, seriesKey, type MonthRecord } from "./monthlyChartData";

export interface MonthlySpendingChartProps {
  months: DashboardMonth[];
  series: DashboardSeriesEntry[];
  currencyPrefix: string;
  isLoading: boolean;
  onPickMonth: (month: string) => void;
}

function MonthTooltip({ active, payload }: TooltipContentProps) {
  const record = payload?.[0]?.payload as MonthRecord | undefined;
  if (!active || !record) return null;
  const month = record.source;
  return (
    <div style={{ ...tooltipBoxStyle, minWidth: 200 }} data-testid="month-tooltip">
      <div className="mb-1.5 flex justify-between gap-4 font-semibold" style={{ color: chartColors.chartTooltipLabel }}>
        <span>{month.monthLabel}</span>
        <span className="tabular-nums">{month.totalText}</span>
      </div>
      <ul className="space-y-0.5" style={{ color: chartColors.chartTooltipText }}>
        {month.tooltip.entries.map((entry) => (
          <li key={entry.categoryId} className="flex items-center gap-2">
            <span className="h-2 w-2 shrink-0 rounded-sm" style={{ backgroundColor: entry.color }} aria-hidden />
            <span className="flex-1 truncate">{entry.name}</span>
            <span className="tabular-nums">{entry.amountText}</span>
          </li>
        ))}
      </ul>
      {month.tooltip.overflow && (
        <div className="mt-1 text-neutral-500" data-testid="month-tooltip-overflow">
          {month.tooltip.overflow}
        </div>
      )}
    </div>
  );
}

/** Spending per month over the last twelve months, stacked by category. */
export default function MonthlySpendingChart({ months, series, currencyPrefix, isLoading, onPickMonth }: MonthlySpendingChartProps) {
  if (months.length === 0 && !isLoading) return null;
  const records = monthRecords(months, series);
  const tick = { fill: chartColors.chartAxisTick, fontSize: 12 };

  return (
    <section className="rounded-xl border border-neutral-800 bg-neutral-900 p-5" aria-labelledby="monthly-card-title">
      <h2 id="monthly-card-title" className="mb-4 text-base font-semibold text-neutral-100">
        Monthly Spending
      </h2>
      {months.length === 0 ? (
        <div className="h-[300px] animate-pulse rounded-lg bg-neutral-800/70" aria-busy="true" />
      ) : (
        <div className="h-[300px] w-full cursor-pointer" data-testid="monthly-chart">
          <ResponsiveContainer width="100%" height={300}>
            <BarChart
              data={records}
              margin={{ top: 8, right: 8, bottom: 0, left: 0 }}
              onClick={(state) => {
                const index = Number(state.activeIndex ?? state.activeTooltipIndex);
                const record = Number.isInteger(index) ? records[index] : undefined;
                if (record) onPickMonth(record.month);
              }}
            >
              <CartesianGrid vertical={false} strokeDasharray="3 3" stroke={chartColors.chartGrid} />
              <XAxis dataKey="monthLabel" tick={tick} tickLine={false} axisLine={false} />
              <YAxis
                tick={tick}
                tickLine={false}
                axisLine={false}
                width={64}
                tickFormatter={(value: number) => axisTick(currencyPrefix, value)}
              />
              <Tooltip
                content={MonthTooltip}
                cursor={{ fill: chartColors.chartBarHover, stroke: "none" }}
                isAnimationActive={false}
                wrapperStyle={{ zIndex: 50 }}
              />
              {series.map((s) => (
                <Bar
                  key={s.categoryId}
                  dataKey={seriesKey(s.categoryId)}
                  name={s.name}
                  stackId="spending"
                  fill={s.color || chartColors.uncategorizedColor}
                  isAnimationActive
                  animationBegin={0}
                  animationDuration={CHART_ANIMATION_MS}
                />
              ))}
            </BarChart>
          </ResponsiveContainer>
        </div>
      )}
    </section>
  );
}
