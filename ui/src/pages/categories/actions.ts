// Calls of the Categories page. The core logs a failed operation, keeps its
// message in the `category` area and shows the toast, so the page only has to
// carry on (and close its dialog) either way.
import { callOp, describe, fireOp, logLine, type OpName, type Ops } from "../../bridge";

export async function runCategoryOp<K extends OpName>(op: K, args: Ops[K]["args"]): Promise<boolean> {
  try {
    await callOp(op, args);
    return true;
  } catch (error) {
    logLine(`[Categories] ${op} failed: ${describe(error)}`);
    return false;
  }
}

/**
 * Opens the transaction list showing only the given categories: the current
 * filters are saved in the filter history (so the Transactions page can go
 * back to them), then replaced by the category filter. A failure is shown.
 */
export async function openTransactionsFor(categoryIds: string[]): Promise<void> {
  try {
    await callOp("transactions/pushFilterHistory", {});
    await callOp("transactions/resetFilters", {});
    await callOp("transactions/setFilters", { categoryIds });
    await callOp("navigation/setActivePage", { page: "transactions" });
  } catch (error) {
    const message = `Could not open the transactions: ${describe(error)}`;
    logLine(`[Categories] ${message}`);
    fireOp("toast/showToast", { type: "error", message });
  }
}
