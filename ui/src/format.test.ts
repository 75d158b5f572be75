import { describe, expect, it } from "vitest";
import { formatCurrency } from "./format";

describe("formatCurrency", () => {
  it.each([
    [1234.5, "USD", "$1,234.50"],
    [-42.1, "USD", "-$42.10"],
    [1234.5, "EUR", "€1,234.50"],
    [1234.5, "CAD", "CA$1,234.50"],
    [1234, "JPY", "¥1,234"],
    [12.5, "XY", "12.50 XY"],
  ])("%d %s is %s", (amount, currency, text) => {
    expect(formatCurrency(amount, currency)).toBe(text);
  });
});
