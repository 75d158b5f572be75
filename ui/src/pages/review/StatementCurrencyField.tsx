import { useEffect, useState } from "react";
import { callOp, describe, logLine, type CurrencyOption, type ReviewStatement } from "../../bridge";
import { Select, type SelectOption } from "../../controls/Select";
import { reviewOp } from "./reviewOps";

/** The statements' own currency in the account box: shown, asked about when unsure, changeable. */
export function StatementCurrencyField({
  statements,
  baseCurrency,
  converting,
}: {
  statements: ReviewStatement[];
  baseCurrency: string;
  converting: boolean;
}) {
  const [known, setKnown] = useState<CurrencyOption[]>([]);
  useEffect(() => {
    let open = true;
    callOp("settings/listCurrencies", {})
      .then((list: CurrencyOption[]) => {
        if (open) setKnown(list);
      })
      .catch((error: unknown) => logLine(`[Review] loading the currencies failed: ${describe(error)}`));
    return () => {
      open = false;
    };
  }, []);

  const [first] = statements;
  if (!first) return null;
  const code = first.currency;
  const unsure = statements.some((s) => s.currencyNeedsConfirmation);
  const options: SelectOption[] = known.map((c) => ({ value: c.code, label: c.label }));
  if (code && !options.some((o) => o.value === code)) options.unshift({ value: code, label: code });

  return (
    <div className="mt-3 flex flex-wrap items-center gap-3" data-testid="statement-currency">
      <span className="text-sm font-medium text-neutral-200">Statement currency</span>
      <Select
        ariaLabel="Statement currency"
        size="sm"
        searchable
        searchPlaceholder="Search currencies…"
        className="min-w-48"
        options={options}
        value={code || null}
        onChange={(value) => void reviewOp("review/setStatementCurrency", { currency: value })}
      />
      {unsure && (
        <span role="status" className="text-sm text-amber-300">
          Is this statement in {code}? Check and confirm its currency.
        </span>
      )}
      {unsure && (
        <button
          type="button"
          className="text-sm font-medium text-amber-200 underline"
          onClick={() => void reviewOp("review/setStatementCurrency", { currency: code })}
        >
          Yes, {code}
        </button>
      )}
      {!unsure && code && code !== baseCurrency && (
        <span className="text-sm text-neutral-400">
          {converting ? `Converting to ${baseCurrency}…` : `Amounts converted to ${baseCurrency} at each day's rate`}
        </span>
      )}
    </div>
  );
}
