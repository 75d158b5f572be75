import { describe, expect, it } from "vitest";
import { barShare, isStackedLayout, ringSize } from "./chartLayout";

describe("category ring layout", () => {
  it.each([
    [300, false, 150],
    [500, false, 200],
    [900, false, 240],
    [400, true, 160],
    [120, true, 120],
  ])("a body %d wide (stacked %s) gives a ring of %d", (body, stacked, size) => {
    expect(ringSize(body, stacked)).toBe(size);
  });

  it("stacks at 460 units and below, once measured", () => {
    expect(isStackedLayout(460)).toBe(true);
    expect(isStackedLayout(461)).toBe(false);
    expect(isStackedLayout(0)).toBe(false);
  });

  it("keeps bar shares between 0 and 100 %", () => {
    expect(barShare(50, 200)).toBe(25);
    expect(barShare(200, 200)).toBe(100);
    expect(barShare(-5, 200)).toBe(0);
    expect(barShare(5, 0)).toBe(0);
  });
});
