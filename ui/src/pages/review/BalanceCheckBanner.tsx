import { CircleAlert, CircleCheck, CircleHelp } from "lucide-react";
import type { BalanceCheckView, ReviewStatement } from "../../bridge";
import { cx } from "../../controls/cx";

const TONE: Record<BalanceCheckView["status"], string> = {
  balanced: "border-emerald-500/40 bg-emerald-500/10 text-emerald-200",
  off: "border-red-500/40 bg-red-500/10 text-red-200",
  no_balances: "border-neutral-700 bg-neutral-900 text-neutral-300",
  not_checked: "border-neutral-700 bg-neutral-900 text-neutral-300",
};

function Icon({ status }: { status: BalanceCheckView["status"] }) {
  if (status === "balanced") return <CircleCheck className="h-4 w-4 shrink-0" aria-hidden />;
  if (status === "off") return <CircleAlert className="h-4 w-4 shrink-0" aria-hidden />;
  return <CircleHelp className="h-4 w-4 shrink-0" aria-hidden />;
}

/** Whether each statement's rows add up to its printed balances, and what may explain a gap. */
export function BalanceCheckBanner({
  checks,
  statements,
}: {
  checks: BalanceCheckView[];
  statements: ReviewStatement[];
}) {
  if (checks.length === 0) return null;
  const several = checks.length > 1;
  return (
    <div className="space-y-2">
      {checks.map((check) => {
        const statement = statements.find((s) => s.statementId === check.statementId);
        const off = check.status === "off" || check.totals.length > 0;
        return (
          <div
            key={check.statementId}
            data-testid="balance-check"
            data-status={check.status}
            role={off ? "alert" : "status"}
            className={cx("rounded-xl border px-4 py-3 text-sm", TONE[check.status])}
          >
            <div className="flex items-center gap-2 font-semibold">
              <Icon status={check.status} />
              <span>
                {several && statement?.institution ? `${statement.institution}: ` : ""}
                {check.title}
              </span>
            </div>
            {check.status === "off" && check.causes.length > 0 && (
              <div className="mt-2">
                <p className="text-xs opacity-80">Likely causes:</p>
                <ul className="mt-1 list-disc space-y-0.5 pl-5">
                  {check.causes.map((cause) => (
                    <li key={cause}>{cause}</li>
                  ))}
                </ul>
              </div>
            )}
            {check.status === "no_balances" && check.causes.length > 0 && (
              <ul className="mt-2 list-disc space-y-0.5 pl-5">
                {check.causes.map((cause) => (
                  <li key={cause}>{cause}</li>
                ))}
              </ul>
            )}
            {check.totals.length > 0 && (
              <ul className="mt-2 space-y-0.5">
                {check.totals.map((total) => (
                  <li key={total.name}>
                    {total.name} off: printed {total.printed}, rows make {total.fromRows}
                  </li>
                ))}
              </ul>
            )}
          </div>
        );
      })}
    </div>
  );
}
