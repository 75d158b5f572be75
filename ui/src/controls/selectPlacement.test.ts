import { describe, expect, it } from "vitest";
import { filterOptions, listWidth, placeList } from "./selectPlacement";

const viewport = { width: 1200, height: 800 };
const trigger = (top: number, left = 100, width = 180) => ({ top, left, width, height: 36 });

describe("placeList", () => {
  it("opens 6 px below the trigger when it fits", () => {
    expect(placeList(trigger(100), { width: 180, height: 200 }, viewport, "start")).toEqual({
      side: "below",
      top: 142,
      left: 100,
      maxHeight: null,
    });
  });

  it("still opens below when it ends exactly 8 px above the window's bottom", () => {
    // 500 + 36 + 6 + 250 = 792 = 800 - 8
    expect(placeList(trigger(500), { width: 180, height: 250 }, viewport, "start").side).toBe("below");
  });

  it("opens 6 px above when it would come within 8 px of the bottom", () => {
    expect(placeList(trigger(501), { width: 180, height: 250 }, viewport, "start")).toEqual({
      side: "above",
      top: 501 - 6 - 250,
      left: 100,
      maxHeight: null,
    });
  });

  it("never comes closer than 8 px to the top, scrolling instead of covering the trigger", () => {
    const placement = placeList(trigger(300), { width: 180, height: 600 }, viewport, "start");
    expect(placement).toEqual({ side: "above", top: 8, left: 100, maxHeight: 300 - 6 - 8 });
  });

  it("aligns the list's end edge with the trigger's end edge", () => {
    const placement = placeList(trigger(100, 400, 180), { width: 240, height: 100 }, viewport, "end");
    expect(placement.left).toBe(400 + 180 - 240);
  });

  it("keeps the list inside the window horizontally", () => {
    expect(placeList(trigger(100, 1100, 90), { width: 240, height: 100 }, viewport, "start").left).toBe(
      1200 - 8 - 240,
    );
    expect(placeList(trigger(100, 10, 40), { width: 240, height: 100 }, viewport, "end").left).toBe(8);
  });
});

describe("listWidth", () => {
  it.each([
    ["trigger", 150, { width: 150 }],
    ["atLeastTrigger", 150, { minWidth: 150 }],
    ["atLeastWide", 150, { minWidth: 224 }],
    ["atLeastWide", 300, { minWidth: 300 }],
  ] as const)("%s with a %i px trigger", (mode, width, expected) => {
    expect(listWidth(mode, width)).toEqual(expected);
  });
});

describe("filterOptions", () => {
  const options = [{ label: "Groceries" }, { label: "Dining Out" }, { label: "Gas & Fuel" }];

  it("keeps labels containing the text, ignoring case", () => {
    expect(filterOptions(options, "OUT")).toEqual([{ label: "Dining Out" }]);
    expect(filterOptions(options, "g")).toHaveLength(3);
    expect(filterOptions(options, "")).toHaveLength(3);
    expect(filterOptions(options, "xyz")).toEqual([]);
  });
});
