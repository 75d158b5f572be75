import { useEffect, useRef } from "react";

/**
 * While `active`, Escape runs `onEscape` and goes no further, so that the
 * innermost open layer (a popover inside a dialog) closes first and the
 * window's own Escape shortcut does not also fire.
 */
export function useEscapeKey(active: boolean, onEscape: () => void): void {
  const handler = useRef(onEscape);
  handler.current = onEscape;
  useEffect(() => {
    if (!active) return;
    const listener = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.stopPropagation();
      event.preventDefault();
      handler.current();
    };
    document.addEventListener("keydown", listener, true);
    return () => document.removeEventListener("keydown", listener, true);
  }, [active]);
}
