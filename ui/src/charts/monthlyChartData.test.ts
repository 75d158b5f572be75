import { describe, expect, it } from "vitest";
import type { DashboardMonth } from "../bridge";
import { axisTick, monthRecords } from "./monthlyChartData";

const month = (key: string, byCategory: Record<string, number>): DashboardMonth => ({
  month: key,
  monthLabel: key,
  total: Object.values(byCategory).reduce((a, b) => a + b, 0),
  totalText: "",
  byCategory,
  tooltip: { entries: [], overflow: null },
});

describe("monthly chart records", () => {
  it("gives every category of the chart a value in every month, 0 where it is absent", () => {
    const series = [
      { categoryId: "groceries", name: "Groceries", color: "#4CAF50" },
      { categoryId: "total", name: "total", color: "#BDBDBD" },
    ];
    const records = monthRecords([month("2026-01", { groceries: 5 }), month("2026-02", { total: 7 })], series);
    expect(records[0]?.["c:total"]).toBe(0);
    expect(records[0]?.total).toBe(5); // a category named like a field leaves the month's total alone
    expect(records[1]?.["c:groceries"]).toBe(0);
    expect(records[1]?.["c:total"]).toBe(7);
  });

  it("writes ticks with the currency prefix, whole and ungrouped", () => {
    expect(axisTick("$", 1500)).toBe("$1500");
    expect(axisTick("€", 250.4)).toBe("€250");
  });
});
