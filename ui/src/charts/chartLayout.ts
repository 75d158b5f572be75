// Sizes of the category ring: square, 40 % of the card body kept between 150 and 240 units,
// and at most 160 units when the dashboard is narrow enough to stack ring and list.

export const RING_MIN = 150;
export const RING_MAX = 240;
export const STACKED_RING_MAX = 160;
export const STACK_BELOW = 460;

export function isStackedLayout(contentWidth: number): boolean {
  return contentWidth > 0 && contentWidth <= STACK_BELOW;
}

export function ringSize(bodyWidth: number, stacked: boolean): number {
  if (stacked) return Math.max(0, Math.min(STACKED_RING_MAX, bodyWidth));
  return Math.min(RING_MAX, Math.max(RING_MIN, bodyWidth * 0.4));
}

/** The share of the list row's bar: amount ÷ largest amount, kept between 0 and 100 %. */
export function barShare(amount: number, largest: number): number {
  if (!(largest > 0)) return 0;
  return Math.min(100, Math.max(0, (amount / largest) * 100));
}
