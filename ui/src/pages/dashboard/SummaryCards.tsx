import { TrendingDown, TrendingUp } from "lucide-react";
import type { ChangeTone, DashboardSummaryCard } from "../../bridge";
import { cx } from "../../controls/cx";

const TONE: Record<ChangeTone, string> = {
  red: "text-red-400",
  green: "text-emerald-400",
  grey: "text-neutral-400",
};

function Card({ card }: { card: DashboardSummaryCard }) {
  const spent = card.key === "spent";
  const Icon = spent ? TrendingDown : TrendingUp;
  return (
    <div
      className={cx(
        "rounded-xl border border-neutral-800 bg-neutral-900 p-5 border-l-4",
        spent ? "border-l-red-500" : "border-l-emerald-500",
      )}
      data-testid={`card-${card.key}`}
    >
      <div className="flex items-center justify-between text-sm text-neutral-400">
        <span>{card.label}</span>
        <Icon className={cx("h-5 w-5", spent ? "text-red-400" : "text-emerald-400")} aria-hidden />
      </div>
      <div className="mt-2 text-3xl font-semibold tabular-nums text-neutral-50">{card.amount.text}</div>
      {card.change && (
        <div className="mt-2 text-sm">
          <span className={cx("font-medium", TONE[card.change.tone])} data-tone={card.change.tone}>
            {card.change.text}
          </span>{" "}
          <span className="text-neutral-500">vs previous period</span>
        </div>
      )}
      {card.monthlyAverage && (
        <div className="mt-1 text-sm text-neutral-400">
          <span className="tabular-nums text-neutral-300">{card.monthlyAverage.text}</span> Monthly Avg
        </div>
      )}
    </div>
  );
}

/** "Total Spent" and "Total Income", each against the previous period of the same length. */
export function SummaryCards({ cards }: { cards: DashboardSummaryCard[] }) {
  return (
    <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
      {cards.map((card) => (
        <Card key={card.key} card={card} />
      ))}
    </div>
  );
}
