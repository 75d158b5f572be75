// Small display texts of the review screen.

/** The digits of a typed last-four field: every other character dropped, at most four kept. */
export function lastFourDigits(typed: string): string {
  return typed.replace(/\D/g, "").slice(0, 4);
}

/** "1 transaction", "0 transactions". */
export function counted(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? "" : "s"}`;
}

/** The whole percentage of a confidence between 0 and 1: 0.875 is "88%". */
export function confidencePercent(confidence: number): string {
  return `${Math.round(confidence * 100)}%`;
}
