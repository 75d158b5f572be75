import { describe, expect, it } from "vitest";
import { confidencePercent, counted, lastFourDigits } from "./text";

describe("lastFourDigits", () => {
  it.each([
    ["12ab34", "1234"],
    ["abcd", ""],
    ["9876543", "9876"],
    [" 4-2 ", "42"],
  ])("%s keeps %s", (typed, digits) => {
    expect(lastFourDigits(typed)).toBe(digits);
  });
});

describe("counted", () => {
  it("adds the s unless the count is one", () => {
    expect([0, 1, 2].map((n) => counted(n, "transaction"))).toEqual(["0 transactions", "1 transaction", "2 transactions"]);
  });
});

describe("confidencePercent", () => {
  it.each([
    [1, "100%"],
    [0.875, "88%"],
    [0.694, "69%"],
    [0, "0%"],
  ])("%d is %s", (confidence, text) => {
    expect(confidencePercent(confidence)).toBe(text);
  });
});
