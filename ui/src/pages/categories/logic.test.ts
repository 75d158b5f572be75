import { describe, expect, it } from "vitest";
import { categoryNameError, groupError, mergeError, moveCard, visibleRules } from "./logic";

const cards = ["a", "b", "c", "d"].map((id, sortOrder) => ({ id, sortOrder }));
const ids = (items: { id: string }[] | null) => items?.map((i) => i.id).join("");

describe("moveCard", () => {
  it.each([
    ["a", "c", "bcad"], // downwards: just after the target
    ["d", "b", "adbc"], // upwards: just before the target
    ["d", "a", "dabc"], // last onto first
  ])("moves %s onto %s", (from, to, expected) => {
    const moved = moveCard(cards, from, to);
    expect(ids(moved)).toBe(expected);
    expect(moved!.map((c) => c.sortOrder)).toEqual([0, 1, 2, 3]);
  });
  it("does nothing for a card dropped onto itself", () => {
    expect(moveCard(cards, "b", "b")).toBeNull();
  });
});

describe("form checks", () => {
  const categories = [
    { id: "groceries", name: "Groceries", isDefault: true },
    { id: "u1", name: "Pets", isDefault: false },
  ];
  it("refuses empty and case-insensitive duplicate names but accepts the own name", () => {
    expect(categoryNameError("  ", categories, null)).toBe("Category name is required.");
    expect(categoryNameError(" groceries ", categories, null)).toBe("A category with this name already exists.");
    expect(categoryNameError("PETS", categories, "u1")).toBeNull();
  });
  it("shows only the first applicable merge message", () => {
    expect(mergeError("groceries", "groceries", categories)).toBe("Source and target must be different.");
    expect(mergeError("groceries", "u1", categories)).toBe(
      "Cannot delete a default category via merge. Choose a non-default source.",
    );
    expect(mergeError("u1", "groceries", categories)).toBeNull();
  });
  it("checks a group's name, uniqueness and members in that order", () => {
    const groups = [{ id: "g1", name: "Food", sortOrder: 0, categoryIds: ["groceries"] }];
    expect(groupError("", [], groups, null)).toBe("Group name is required.");
    expect(groupError("food", [], groups, null)).toBe("A group with this name already exists.");
    expect(groupError("food", [], groups, "g1")).toBe("Select at least one category.");
    expect(groupError("Fun", ["u1"], groups, null)).toBeNull();
  });
});

it("filters rules by pattern ignoring case and by category", () => {
  const rule = (id: string, pattern: string, categoryId: string) => ({
    id,
    pattern,
    categoryId,
    isAutoLearned: false,
    recurringOverride: null,
    createdAt: "",
  });
  const rules = [rule("1", "STARBUCKS", "dining"), rule("2", "starbucks reserve", "travel"), rule("3", "Shell", "car")];
  expect(visibleRules(rules, "Starb", null).map((r) => r.id)).toEqual(["1", "2"]);
  expect(visibleRules(rules, "starb", "travel").map((r) => r.id)).toEqual(["2"]);
});
