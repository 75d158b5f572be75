import {
  autoUpdate,
  flip,
  offset,
  shift,
  useDismiss,
  useFloating,
  useInteractions,
  type Placement,
} from "@floating-ui/react";
import { useEscapeKey } from "./useEscapeKey";

/**
 * A panel anchored to a button: kept on screen, closed by a press outside or by Escape
 * (through the shared Escape handling, so the page's own Escape action does not also run).
 */
export function usePopover(
  open: boolean,
  onOpenChange: (open: boolean) => void,
  placement: Placement,
) {
  const floating = useFloating({
    open,
    onOpenChange,
    strategy: "fixed",
    placement,
    middleware: [offset(6), flip({ padding: 8 }), shift({ padding: 8 })],
    whileElementsMounted: autoUpdate,
  });
  const dismiss = useDismiss(floating.context, { escapeKey: false, outsidePressEvent: "mousedown" });
  const interactions = useInteractions([dismiss]);
  useEscapeKey(open, () => onOpenChange(false));
  return { ...floating, ...interactions };
}
