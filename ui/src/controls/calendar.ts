// Calendar arithmetic for the date picker. Dates are "yyyy-MM-dd" texts in the
// user's local calendar; months are 1-based.

const MONTHS = [
  "January",
  "February",
  "March",
  "April",
  "May",
  "June",
  "July",
  "August",
  "September",
  "October",
  "November",
  "December",
];

export const WEEKDAYS = ["Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"] as const;

export interface YearMonth {
  year: number;
  month: number;
}

export interface CalendarDay {
  date: string;
  day: number;
  inMonth: boolean;
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

export function isoDate(year: number, month: number, day: number): string {
  return `${pad(year, 4)}-${pad(month)}-${pad(day)}`;
}

/** A local Date as "yyyy-MM-dd". */
export function toIsoDate(date: Date): string {
  return isoDate(date.getFullYear(), date.getMonth() + 1, date.getDate());
}

/** The parts of a valid "yyyy-MM-dd", or null for anything else. */
export function parseIsoDate(text: string): { year: number; month: number; day: number } | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return null;
  const year = Number(match[1]);
  const month = Number(match[2]);
  const day = Number(match[3]);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  return { year, month, day };
}

export function daysInMonth(year: number, month: number): number {
  return new Date(year, month, 0).getDate();
}

/** "MMM d, yyyy", e.g. "Mar 7, 2025"; empty for an invalid date. */
export function formatDisplayDate(text: string): string {
  const parts = parseIsoDate(text);
  if (!parts) return "";
  return `${MONTHS[parts.month - 1]!.slice(0, 3)} ${parts.day}, ${parts.year}`;
}

/** "MMMM yyyy", e.g. "March 2025". */
export function formatMonthLabel({ year, month }: YearMonth): string {
  return `${MONTHS[month - 1]} ${year}`;
}

export function addMonths({ year, month }: YearMonth, delta: number): YearMonth {
  const index = year * 12 + (month - 1) + delta;
  return { year: Math.floor(index / 12), month: (index % 12) + 1 };
}

/** The month a picker opens on: that of its value, else that of today. */
export function initialMonth(value: string | null, today: string): YearMonth {
  const parts = (value && parseIsoDate(value)) || parseIsoDate(today);
  if (!parts) throw new Error(`Not a date: ${today}`);
  return { year: parts.year, month: parts.month };
}

/**
 * Whole weeks, Sunday first, from the week of the month's first day to the
 * week of its last day; days of the neighbouring months fill the edges.
 */
export function weekGrid({ year, month }: YearMonth): CalendarDay[][] {
  const first = new Date(year, month - 1, 1);
  const start = new Date(year, month - 1, 1 - first.getDay());
  const last = new Date(year, month - 1, daysInMonth(year, month));
  const end = new Date(year, month - 1, last.getDate() + (6 - last.getDay()));

  const weeks: CalendarDay[][] = [];
  let week: CalendarDay[] = [];
  for (let d = start; d <= end; d = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1)) {
    week.push({ date: toIsoDate(d), day: d.getDate(), inMonth: d.getMonth() === month - 1 });
    if (week.length === 7) {
      weeks.push(week);
      week = [];
    }
  }
  return weeks;
}

/** Whether a date lies outside the optional earliest and latest dates (inclusive bounds). */
export function isOutsideRange(date: string, min?: string | null, max?: string | null): boolean {
  // "yyyy-MM-dd" texts order like the dates they name.
  return (!!min && date < min) || (!!max && date > max);
}
