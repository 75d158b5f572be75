// Where a selector's list goes relative to its trigger, in viewport pixels.

export const LIST_GAP = 6;
export const WINDOW_MARGIN = 8;
export const WIDE_MIN_WIDTH = 224;

export type ListAlign = "start" | "end";
/** As wide as the trigger, at least as wide, or at least the wider of the trigger and 224 px. */
export type ListWidthMode = "trigger" | "atLeastTrigger" | "atLeastWide";

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface ListPlacement {
  side: "below" | "above";
  top: number;
  left: number;
  /** Set when the list must scroll to keep the window margin. */
  maxHeight: number | null;
}

export interface WidthStyle {
  width?: number;
  minWidth?: number;
}

export function listWidth(mode: ListWidthMode, triggerWidth: number): WidthStyle {
  switch (mode) {
    case "trigger":
      return { width: triggerWidth };
    case "atLeastTrigger":
      return { minWidth: triggerWidth };
    case "atLeastWide":
      return { minWidth: Math.max(triggerWidth, WIDE_MIN_WIDTH) };
  }
}

/**
 * The list opens 6 px below the trigger. When it would come within 8 px of the
 * window's bottom it opens 6 px above instead, never closer than 8 px to the
 * window's top; a list too tall for that space scrolls rather than covering
 * its trigger.
 */
export function placeList(
  trigger: Rect,
  list: { width: number; height: number },
  viewport: { width: number; height: number },
  align: ListAlign,
): ListPlacement {
  const belowTop = trigger.top + trigger.height + LIST_GAP;
  const fitsBelow = belowTop + list.height <= viewport.height - WINDOW_MARGIN;

  const idealLeft = align === "start" ? trigger.left : trigger.left + trigger.width - list.width;
  const maxLeft = viewport.width - WINDOW_MARGIN - list.width;
  const left = Math.max(WINDOW_MARGIN, Math.min(idealLeft, maxLeft));

  if (fitsBelow) return { side: "below", top: belowTop, left, maxHeight: null };

  const spaceAbove = trigger.top - LIST_GAP - WINDOW_MARGIN;
  const height = Math.min(list.height, Math.max(spaceAbove, 0));
  return {
    side: "above",
    top: Math.max(WINDOW_MARGIN, trigger.top - LIST_GAP - height),
    left,
    maxHeight: height < list.height ? height : null,
  };
}

/** The options whose label contains the query, ignoring case. */
export function filterOptions<T extends { label: string }>(options: readonly T[], query: string): T[] {
  const needle = query.toLowerCase();
  if (!needle) return [...options];
  return options.filter((option) => option.label.toLowerCase().includes(needle));
}
