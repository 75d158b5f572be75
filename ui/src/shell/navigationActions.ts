import { fireOp, type PageId } from "../bridge";
import { runShellAction } from "./shellActions";

export function navigateTo(page: PageId): void {
  fireOp("navigation/setActivePage", { page });
}

/** The back button and the back shortcut: a page may handle it first (leaving a review). */
export function goBack(): void {
  if (runShellAction("goBack")) return;
  fireOp("navigation/goBack", {});
}

export function openFeedback(): void {
  fireOp("feedback/setFeedbackModalOpen", { open: true });
}

export function closeFeedback(): void {
  fireOp("feedback/setFeedbackModalOpen", { open: false });
}
