import { describe, expect, it } from "vitest";
import { formatDisplayDate, isOutsideRange, parseIsoDate, yearChoices } from "./calendar";

describe("formatting", () => {
  it.each([
    ["2025-03-07", "Mar 7, 2025"],
    ["2024-12-31", "Dec 31, 2024"],
    ["2024-02-30", ""],
    ["not a date", ""],
  ])("%s shows as %j", (input, expected) => {
    expect(formatDisplayDate(input)).toBe(expected);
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
    expect(parseIsoDate("2024-02-29")).toEqual({ year: 2024, month: 2, day: 29 });
    expect(parseIsoDate("2025-04-30")).toEqual({ year: 2025, month: 4, day: 30 });
  });
});

describe("year list", () => {
  it.each([
    // shown, today, min, max, first, last, count
    [2025, 2025, null, null, 2030, 1995, 36],
    [2020, 2025, "2019-05-01", "2021-02-01", 2021, 2019, 3],
    // An old statement's year outside the default reach is still offered.
    [1980, 2025, null, null, 2030, 1980, 51],
    // A bound that is not a date leaves that side open.
    [2025, 2025, "garbage", "2026-01-01", 2026, 1995, 32],
  ])("shown %i (today %i, %s to %s) runs from %i down to %i", (shown, today, min, max, first, last, count) => {
    const years = yearChoices(shown, today, min, max);
    expect(years[0]).toBe(first);
    expect(years.at(-1)).toBe(last);
    expect(years).toHaveLength(count);
    expect(years).toContain(shown);
  });
});
