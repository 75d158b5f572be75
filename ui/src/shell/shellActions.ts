// Shortcut actions whose effect depends on what a page shows (an open review,
// the add-transaction dialog, the search field). Pages register handlers; the
// newest handler that reports it handled the action wins.

export type ShellAction = "goBack" | "closeModal" | "focusSearch" | "addTransaction";

type Handler = () => boolean;

const handlers = new Map<ShellAction, Handler[]>();

export function onShellAction(action: ShellAction, handler: Handler): () => void {
  const list = handlers.get(action) ?? [];
  list.push(handler);
  handlers.set(action, list);
  return () => {
    const current = handlers.get(action) ?? [];
    handlers.set(
      action,
      current.filter((h) => h !== handler),
    );
  };
}

/** Runs the action's handlers, newest first; true when one of them handled it. */
export function runShellAction(action: ShellAction): boolean {
  const list = handlers.get(action) ?? [];
  for (let i = list.length - 1; i >= 0; i--) {
    if (list[i]!()) return true;
  }
  return false;
}
