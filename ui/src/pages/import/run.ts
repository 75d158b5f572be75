import { callOp, describe, logLine, type OpName, type Ops } from "../../bridge";

/**
 * Runs an operation of the import or review screens. Their failures are
 * reported by the core itself (entry messages, toasts); the page only logs them.
 */
export function run<K extends OpName>(op: K, args: Ops[K]["args"]): Promise<Ops[K]["result"] | undefined> {
  return callOp(op, args).catch((error: unknown) => {
    logLine(`[Import] ${op} failed: ${describe(error)}`);
    return undefined;
  });
}
