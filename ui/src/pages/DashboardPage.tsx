import { lazy, Suspense, useEffect } from "react";
import { BarChart3 } from "lucide-react";
import { useArea } from "../bridge";
import { isStackedLayout } from "../charts/chartLayout";
import { SpendingByCategoryChart } from "../charts/SpendingByCategoryChart";
import { useElementWidth } from "../charts/useElementWidth";
import { EmptyState } from "../controls/EmptyState";
import { cx } from "../controls/cx";
import {
  addTransactionManually,
  goToImport,
  loadDashboard,
  openCategory,
  openMerchant,
  openMonth,
  showLatestData,
} from "./dashboard/actions";
import { DashboardHeader } from "./dashboard/DashboardHeader";
import { LatestDataNotice } from "./dashboard/LatestDataNotice";
import { SummaryCards } from "./dashboard/SummaryCards";
import { TopMerchants } from "./dashboard/TopMerchants";

// The bar chart is its own script, fetched the first time the figures are shown.
const MonthlySpendingChart = lazy(() => import("../charts/MonthlySpendingChart"));

function Pulse({ className }: { className: string }) {
  return <div className={cx("animate-pulse rounded-xl bg-neutral-800/70", className)} />;
}

function Placeholders() {
  return (
    <div className="space-y-4" aria-busy="true" aria-label="Loading dashboard" data-testid="dashboard-placeholders">
      <div className="grid grid-cols-3 gap-4">
        <Pulse className="h-[100px]" />
        <Pulse className="h-[100px]" />
        <Pulse className="h-[100px]" />
      </div>
      <div className="grid grid-cols-2 gap-4">
        <Pulse className="h-[380px]" />
        <Pulse className="h-[380px]" />
      </div>
      <Pulse className="h-[380px]" />
    </div>
  );
}

export default function DashboardPage() {
  const state = useArea("dashboard");
  const [contentRef, contentWidth] = useElementWidth<HTMLElement>();

  useEffect(() => {
    loadDashboard();
  }, []);

  const { data } = state;
  const empty = state.hasLoaded && !state.isLoading && !state.hasTransactions && !state.lastLoadFailed;
  const waiting = !data && (!state.hasLoaded || state.isLoading);

  if (empty) {
    return (
      <section aria-labelledby="page-title">
        {/* No visible header here; the page keeps its title for assistive technology. */}
        <h1 id="page-title" className="sr-only">
          Dashboard
        </h1>
        <EmptyState
          variant="page"
          icon={BarChart3}
          title="No transactions yet"
          subtitle="Import your first statement to see your spending dashboard."
          action={{ label: "Go to Import", onClick: goToImport }}
          secondaryAction={{ label: "Add a transaction manually", onClick: addTransactionManually }}
        />
      </section>
    );
  }

  return (
    <section aria-labelledby="page-title" ref={contentRef}>
      <DashboardHeader state={state} />
      {waiting && <Placeholders />}
      {data && (
        <div className="space-y-4">
          {state.latestData && (
            <LatestDataNotice periodLabel={state.periodLabel} latest={state.latestData} onShow={showLatestData} />
          )}
          <SummaryCards cards={data.summary.cards} />
          <div className={cx("grid gap-4", contentWidth >= 900 ? "grid-cols-2" : "grid-cols-1")}>
            <SpendingByCategoryChart
              entries={data.spendingByCategory}
              totalText={data.spendingTotal.text}
              isLoading={state.isLoading}
              stacked={isStackedLayout(contentWidth)}
              onPick={openCategory}
            />
            <TopMerchants merchants={data.topMerchants} isLoading={state.isLoading} onPick={openMerchant} />
          </div>
          <Suspense fallback={<Pulse className="h-[380px]" />}>
            <MonthlySpendingChart
              months={data.monthlySpending}
              series={data.monthlySeries}
              currencyPrefix={state.currencyPrefix}
              isLoading={state.isLoading}
              onPickMonth={openMonth}
            />
          </Suspense>
        </div>
      )}
    </section>
  );
}
