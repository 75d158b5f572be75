import type { ApiKeyStatus } from "../../bridge";

export interface KeyStatusLook {
  label: string;
  dot: string;
  border: string;
}

/** How the key field shows each status: dot, border and the label under the field. */
export const KEY_STATUS_LOOK: Record<ApiKeyStatus, KeyStatusLook> = {
  NotConfigured: { label: "Not configured", dot: "bg-red-500", border: "border-neutral-800" },
  Testing: { label: "Testing...", dot: "bg-yellow-400", border: "border-yellow-400" },
  Valid: { label: "Valid ✓", dot: "bg-green-500", border: "border-green-500" },
  Invalid: { label: "Invalid ✗", dot: "bg-red-500", border: "border-red-500" },
};
