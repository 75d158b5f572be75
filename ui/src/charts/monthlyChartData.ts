import type { DashboardMonth, DashboardSeriesEntry } from "../bridge";

/** One bar record per month; every category of the chart has its amount, 0 when absent. */
export interface MonthRecord {
  month: string;
  monthLabel: string;
  total: number;
  source: DashboardMonth;
  [seriesKey: `c:${string}`]: number;
}

/** The record key of a category: prefixed, so that no category id can clash with a field. */
export function seriesKey(categoryId: string): `c:${string}` {
  return `c:${categoryId}`;
}

export function monthRecords(months: DashboardMonth[], series: DashboardSeriesEntry[]): MonthRecord[] {
  return months.map((m) => {
    const record: MonthRecord = { month: m.month, monthLabel: m.monthLabel, total: m.total, source: m };
    for (const s of series) record[seriesKey(s.categoryId)] = m.byCategory[s.categoryId] ?? 0;
    return record;
  });
}

/** A vertical-axis tick: the currency's prefix and the whole value, without grouping. */
export function axisTick(prefix: string, value: number): string {
  return `${prefix}${Math.round(value)}`;
}
