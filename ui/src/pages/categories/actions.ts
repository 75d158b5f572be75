// Calls of the Categories page. The core logs a failed operation, keeps its
// message in the `category` area and shows the toast, so the page only has to
// carry on (and close its dialog) either way.
import { callOp, describe, logLine, type OpName, type Ops } from "../../bridge";

export async function runCategoryOp<K extends OpName>(op: K, args: Ops[K]["args"]): Promise<boolean> {
  try {
    await callOp(op, args);
    return true;
  } catch (error) {
    logLine(`[Categories] ${op} failed: ${describe(error)}`);
    return false;
  }
}

// The transactions area is not part of this page's typed map; it is called by name.
const callByName = callOp as unknown as (op: string, args: unknown) => Promise<unknown>;

/** Opens the transaction list showing only the given categories. */
export async function openTransactionsFor(categoryIds: string[]): Promise<void> {
  try {
    await callOp("navigation/setActivePage", { page: "transactions" });
    await callByName("transactions/setFilters", { categories: categoryIds });
  } catch (error) {
    logLine(`[Categories] Opening the filtered transactions failed: ${describe(error)}`);
  }
}
