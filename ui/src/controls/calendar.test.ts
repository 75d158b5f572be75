import { describe, expect, it } from "vitest";
import {
  addMonths,
  formatDisplayDate,
  formatMonthLabel,
  initialMonth,
  isOutsideRange,
  parseIsoDate,
  weekGrid,
} from "./calendar";

describe("weekGrid", () => {
  it("covers whole weeks, Sunday first, from the first day's week to the last day's week", () => {
    // March 2025 starts on a Saturday and ends on a Monday: six weeks.
    const weeks = weekGrid({ year: 2025, month: 3 });
    expect(weeks).toHaveLength(6);
    expect(weeks.every((week) => week.length === 7)).toBe(true);
    expect(weeks[0]![0]).toEqual({ date: "2025-02-23", day: 23, inMonth: false });
    expect(weeks[0]![6]).toEqual({ date: "2025-03-01", day: 1, inMonth: true });
    expect(weeks[5]![1]).toEqual({ date: "2025-03-31", day: 31, inMonth: true });
    expect(weeks[5]![6]).toEqual({ date: "2025-04-05", day: 5, inMonth: false });
  });

  it("has exactly four weeks for a February that starts on Sunday", () => {
    const weeks = weekGrid({ year: 2026, month: 2 });
    expect(weeks).toHaveLength(4);
    expect(weeks.flat().every((day) => day.inMonth)).toBe(true);
  });

  it("handles leap years and a year boundary", () => {
    const feb = weekGrid({ year: 2024, month: 2 }).flat().filter((day) => day.inMonth);
    expect(feb.at(-1)!.date).toBe("2024-02-29");
    const dec = weekGrid({ year: 2024, month: 12 }).flat();
    expect(dec.at(-1)!.date).toBe("2025-01-04");
  });

  it("lists every day once, in order", () => {
    const days = weekGrid({ year: 2025, month: 10 }).flat().map((day) => day.date);
    expect([...days].sort()).toEqual(days);
    expect(new Set(days).size).toBe(days.length);
  });
});

describe("formatting", () => {
  it.each([
    ["2025-03-07", "Mar 7, 2025"],
    ["2024-12-31", "Dec 31, 2024"],
    ["2024-02-30", ""],
    ["not a date", ""],
  ])("%s shows as %j", (input, expected) => {
    expect(formatDisplayDate(input)).toBe(expected);
  });

  it("labels months in full", () => {
    expect(formatMonthLabel({ year: 2025, month: 9 })).toBe("September 2025");
  });
});

describe("month navigation", () => {
  it.each([
    [{ year: 2025, month: 1 }, -1, { year: 2024, month: 12 }],
    [{ year: 2025, month: 12 }, 1, { year: 2026, month: 1 }],
    [{ year: 2025, month: 5 }, 14, { year: 2026, month: 7 }],
  ])("%o plus %i months is %o", (start, delta, expected) => {
    expect(addMonths(start, delta)).toEqual(expected);
  });

  it("opens on the value's month, else today's", () => {
    expect(initialMonth("2023-07-14", "2025-01-02")).toEqual({ year: 2023, month: 7 });
    expect(initialMonth(null, "2025-01-02")).toEqual({ year: 2025, month: 1 });
    expect(initialMonth("garbage", "2025-01-02")).toEqual({ year: 2025, month: 1 });
  });
});

describe("range", () => {
  it.each([
    ["2025-01-10", "2025-01-10", "2025-01-20", false],
    ["2025-01-20", "2025-01-10", "2025-01-20", false],
    ["2025-01-09", "2025-01-10", "2025-01-20", true],
    ["2025-01-21", "2025-01-10", "2025-01-20", true],
    ["1999-01-01", null, null, false],
  ])("%s within [%s, %s] outside: %s", (date, min, max, expected) => {
    expect(isOutsideRange(date, min, max)).toBe(expected);
  });

  it("rejects impossible dates", () => {
    expect(parseIsoDate("2025-13-01")).toBeNull();
    expect(parseIsoDate("2025-04-31")).toBeNull();
    expect(parseIsoDate("2025-04-30")).toEqual({ year: 2025, month: 4, day: 30 });
  });
});
