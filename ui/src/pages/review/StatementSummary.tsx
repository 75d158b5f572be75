import type { ReactNode } from "react";
import type { ReviewStatement } from "../../bridge";
import { formatDisplayDate } from "../../controls/calendar";
import { formatCurrency } from "../../format";

function periodText(statement: ReviewStatement): string {
  if (!statement.periodStart || !statement.periodEnd) return "—";
  const show = (date: string) => formatDisplayDate(date) || date;
  return `${show(statement.periodStart)} – ${show(statement.periodEnd)}`;
}

function Cell({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="rounded-lg border border-neutral-800 bg-neutral-900 px-4 py-3">
      <div className="text-xs text-neutral-500">{label}</div>
      <div className="mt-1 text-sm font-semibold text-neutral-100 tabular-nums">{children}</div>
    </div>
  );
}

/** Where the rows came from when a bank file gave them: the model was not involved. */
function SourceLine({ statements }: { statements: ReviewStatement[] }) {
  const formats = [...new Set(statements.map((statement) => statement.sourceFormat).filter(Boolean))];
  if (formats.length === 0) return null;
  return (
    <p data-testid="statement-source" className="col-span-full text-xs text-neutral-400">
      Read from the {formats.join(" and ")} file on this computer; no model was used.
    </p>
  );
}

/** What was read from the statement(s): period, balances and the number of rows. */
export function StatementSummary({
  statements,
  rowCount,
  currency,
}: {
  statements: ReviewStatement[];
  rowCount: number;
  currency: string;
}) {
  const [only] = statements;
  if (statements.length === 1 && only) {
    return (
      <div data-testid="statement-summary" className="grid grid-cols-2 gap-3 md:grid-cols-4">
        <Cell label="Period">{periodText(only)}</Cell>
        <Cell label="Opening Balance">{formatCurrency(only.openingBalance, only.currency || currency)}</Cell>
        <Cell label="Closing Balance">{formatCurrency(only.closingBalance, only.currency || currency)}</Cell>
        <Cell label="Transactions Found">{rowCount}</Cell>
        <SourceLine statements={statements} />
      </div>
    );
  }
  return (
    <div data-testid="statement-summary" className="grid grid-cols-2 gap-3 md:grid-cols-4">
      {statements.map((statement) => (
        <Cell key={statement.statementId} label={statement.institution || "Statement"}>
          {periodText(statement)}
        </Cell>
      ))}
      <Cell label="Transactions Found">{rowCount}</Cell>
      <SourceLine statements={statements} />
    </div>
  );
}
