import { ChevronLeft, ChevronRight } from "lucide-react";
import type { DashboardState } from "../../bridge";
import { Button } from "../../controls/Button";
import { DatePicker } from "../../controls/DatePicker";
import { SegmentedControl, type Segment } from "../../controls/SegmentedControl";
import { Select } from "../../controls/Select";
import { cx } from "../../controls/cx";
import { PageHeader } from "../PageHeader";
import { chooseCustomDates, choosePreset, setExcludeTransfers, stepPeriod } from "./actions";

type DashboardPreset =
  | "this_month"
  | "last_month"
  | "last_3_months"
  | "this_year"
  | "last_12_months"
  | "all_time"
  | "custom";

const PRESETS: readonly Segment<DashboardPreset>[] = [
  { value: "this_month", label: "This Month" },
  { value: "last_month", label: "Last Month" },
  { value: "last_3_months", label: "Last 3 Months" },
  { value: "this_year", label: "This Year" },
  { value: "last_12_months", label: "Last 12 Months" },
  { value: "all_time", label: "All Time" },
  { value: "custom", label: "Custom Range" },
];

/** The chosen period's name between its previous and next steps ("All Time" has none). */
function PeriodStepper({ state }: { state: DashboardState }) {
  return (
    <div className="flex items-center gap-1" data-testid="period-stepper">
      {state.canStepBack && (
        <Button variant="ghost" size="icon" aria-label="Previous period" onClick={() => stepPeriod("previous")}>
          <ChevronLeft className="h-4 w-4" aria-hidden />
        </Button>
      )}
      <span className="min-w-24 text-center text-sm font-medium text-neutral-200" aria-live="polite" data-testid="period-label">
        {state.periodLabel}
      </span>
      {state.canStepBack && (
        <Button
          variant="ghost"
          size="icon"
          aria-label="Next period"
          disabled={!state.canStepForward}
          onClick={() => stepPeriod("next")}
        >
          <ChevronRight className="h-4 w-4" aria-hidden />
        </Button>
      )}
    </div>
  );
}

const EXCLUDE_OPTIONS = [{ value: "transfers", label: "Hide Transfers & CC Payments" }] as const;

/** The title and, once there are transactions, the period and exclusion controls. */
export function DashboardHeader({ state }: { state: DashboardState }) {
  if (!state.hasTransactions) return <PageHeader title="Dashboard" />;
  const custom = state.dateRangePreset === "custom";
  return (
    <PageHeader title="Dashboard">
      <div className="flex flex-wrap items-center justify-end gap-2">
        <PeriodStepper state={state} />
        <SegmentedControl
          label="Date Range"
          size="sm"
          options={PRESETS}
          value={state.dateRangePreset as DashboardPreset}
          onChange={choosePreset}
        />
        <div
          className={cx(
            "grid transition-[grid-template-columns,opacity] duration-300 ease-out",
            custom ? "grid-cols-[1fr] opacity-100" : "grid-cols-[0fr] opacity-0",
          )}
          aria-hidden={!custom}
          inert={!custom}
          data-testid="custom-range"
        >
          <div className="flex min-w-0 items-center gap-2 overflow-hidden">
            <DatePicker
              size="sm"
              clearable
              ariaLabel="Start date"
              value={state.customDateStart}
              max={state.customDateEnd}
              onChange={(date) => chooseCustomDates(date, state.customDateEnd)}
              className="w-36"
            />
            <DatePicker
              size="sm"
              clearable
              ariaLabel="End date"
              value={state.customDateEnd}
              min={state.customDateStart}
              onChange={(date) => chooseCustomDates(state.customDateStart, date)}
              className="w-36"
            />
          </div>
        </div>
        <Select
          multiple
          counted
          size="sm"
          label="Exclude"
          ariaLabel="Exclude"
          align="end"
          widthMode="atLeastWide"
          options={EXCLUDE_OPTIONS}
          value={state.excludeTransfers ? ["transfers"] : []}
          onChange={(values) => setExcludeTransfers(state.excludeTransfers, values.includes("transfers"))}
        />
      </div>
    </PageHeader>
  );
}
