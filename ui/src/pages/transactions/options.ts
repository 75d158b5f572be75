import type { RowKind, SortDirection, SortKey } from "../../bridge";

export const PRESET_OPTIONS = [
  { value: "all_time", label: "All Time" },
  { value: "this_month", label: "This Month" },
  { value: "last_month", label: "Last Month" },
  { value: "last_3_months", label: "Last 3 Months" },
  { value: "last_6_months", label: "Last 6 Months" },
  { value: "last_12_months", label: "Last 12 Months" },
  { value: "this_year", label: "This Year" },
  { value: "custom", label: "Custom Range" },
] as const;

export const TYPE_OPTIONS: readonly { value: RowKind; label: string }[] = [
  { value: "all", label: "All" },
  { value: "expenses", label: "Expenses" },
  { value: "income", label: "Income" },
  { value: "investments", label: "Investments" },
];

export const SORT_OPTIONS: readonly { value: SortKey; label: string }[] = [
  { value: "date", label: "Date" },
  { value: "amount", label: "Amount" },
  { value: "merchant", label: "Merchant" },
];

export function directionLabel(direction: SortDirection): string {
  return direction === "asc" ? "Ascending" : "Descending";
}

export function prefersReducedMotion(): boolean {
  return typeof window !== "undefined" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}
