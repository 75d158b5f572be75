/** A minimal, valid one-page text PDF with one line of text per entry. */
export function textPdf(lines: readonly string[]): Buffer;
