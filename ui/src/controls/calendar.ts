// Calendar texts for the date fields. Dates are "yyyy-MM-dd" texts in the user's local
// calendar; months are 1-based.

export const MONTH_NAMES = [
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
] as const;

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
  return `${MONTH_NAMES[parts.month - 1]!.slice(0, 3)} ${parts.day}, ${parts.year}`;
}

/** Whether a date lies outside the optional earliest and latest dates (inclusive bounds). */
export function isOutsideRange(date: string, min?: string | null, max?: string | null): boolean {
  // "yyyy-MM-dd" texts order like the dates they name.
  return (!!min && date < min) || (!!max && date > max);
}

// How far back and ahead the year list of the calendar reaches without bounds.
const YEARS_BACK = 30;
const YEARS_AHEAD = 5;

/**
 * The years the calendar's year list offers, newest first: the allowed range when bounds are
 * given, else thirty years back and five ahead of today; the shown year is always among them.
 */
export function yearChoices(shownYear: number, todayYear: number, min?: string | null, max?: string | null): number[] {
  const first = (min && parseIsoDate(min)?.year) || todayYear - YEARS_BACK;
  const last = (max && parseIsoDate(max)?.year) || todayYear + YEARS_AHEAD;
  const from = Math.min(first, shownYear);
  const to = Math.max(last, shownYear);
  const years: number[] = [];
  for (let year = to; year >= from; year--) years.push(year);
  return years;
}
