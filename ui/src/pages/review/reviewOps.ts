import { callOp, describe, logLine, type OpName, type Ops } from "../../bridge";

// Edits of a review are sent one after another: a field typed quickly, or an
// edit followed by its commit, must reach the core in the order it was made.
let chain: Promise<unknown> = Promise.resolve();

/** Runs a review operation after every earlier one; resolves with its result, or undefined on failure. */
export function reviewOp<K extends OpName>(op: K, args: Ops[K]["args"]): Promise<Ops[K]["result"] | undefined> {
  const next = chain.then(() => callOp(op, args));
  chain = next.catch(() => undefined);
  return next.catch((error: unknown) => {
    logLine(`[Review] ${op} failed: ${describe(error)}`);
    return undefined;
  });
}
