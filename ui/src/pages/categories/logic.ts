// The pure rules of the Categories page: reordering, form checks, rule filtering.
import type { CategoryGroup, MerchantRule, RecurringOverride } from "../../bridge";

/**
 * Takes the item at `from` out and inserts it at `to`, the dropped-on item's
 * former index: dragged downwards it lands just after that item, dragged
 * upwards just before it. Sort orders become 0, 1, 2 … in the new order.
 */
export function moveCard<T extends { id: string; sortOrder: number }>(items: readonly T[], fromId: string, toId: string): T[] | null {
  if (fromId === toId) return null;
  const from = items.findIndex((item) => item.id === fromId);
  const to = items.findIndex((item) => item.id === toId);
  if (from < 0 || to < 0) return null;
  const next = [...items];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved!);
  return next.map((item, index) => ({ ...item, sortOrder: index }));
}

export const HEX_COLOR = /^#[0-9A-Fa-f]{6}$/;

const sameName = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

export function categoryNameError(
  name: string,
  categories: readonly { id: string; name: string }[],
  editingId: string | null,
): string | null {
  const trimmed = name.trim();
  if (!trimmed) return "Category name is required.";
  if (categories.some((c) => c.id !== editingId && sameName(c.name, trimmed))) {
    return "A category with this name already exists.";
  }
  return null;
}

export function groupError(
  name: string,
  memberIds: readonly string[],
  groups: readonly CategoryGroup[],
  editingId: string | null,
): string | null {
  const trimmed = name.trim();
  if (!trimmed) return "Group name is required.";
  if (groups.some((g) => g.id !== editingId && sameName(g.name, trimmed))) {
    return "A group with this name already exists.";
  }
  if (memberIds.length === 0) return "Select at least one category.";
  return null;
}

export function mergeError(
  sourceId: string | null,
  targetId: string | null,
  categories: readonly { id: string; isDefault: boolean }[],
): string | null {
  if (sourceId && targetId && sourceId === targetId) return "Source and target must be different.";
  if (sourceId && categories.find((c) => c.id === sourceId)?.isDefault) {
    return "Cannot delete a default category via merge. Choose a non-default source.";
  }
  return null;
}

export function visibleRules(rules: readonly MerchantRule[], search: string, categoryId: string | null): MerchantRule[] {
  const needle = search.toLowerCase();
  return rules.filter(
    (rule) => rule.pattern.toLowerCase().includes(needle) && (categoryId === null || rule.categoryId === categoryId),
  );
}

export const RECURRING_LABELS: readonly (readonly [RecurringOverride | null, string])[] = [
  [null, "Auto (AI)"],
  [1, "Always Recurring"],
  [2, "Never Recurring"],
];

export function recurringLabel(value: RecurringOverride | null): string {
  return RECURRING_LABELS.find(([v]) => v === value)?.[1] ?? "Auto (AI)";
}

/** "MMM d, yyyy" in local time. */
export function formatRuleDate(iso: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return iso;
  return date.toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" });
}
