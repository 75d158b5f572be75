import { useState } from "react";
import { FloatingPortal } from "@floating-ui/react";
import { Check, ChevronDown, TriangleAlert } from "lucide-react";
import type { DuplicateResolution, ReviewRow } from "../../bridge";
import { formatDisplayDate } from "../../controls/calendar";
import { cx } from "../../controls/cx";
import { usePopover } from "../../controls/usePopover";
import { formatCurrency } from "../../format";
import { reviewOp } from "./reviewOps";

const CHOICES: readonly { value: DuplicateResolution; label: string; hint: string }[] = [
  { value: "skip", label: "Skip", hint: "Keep the existing transaction" },
  { value: "import", label: "Import anyway", hint: "Add this as a new transaction" },
  { value: "replace", label: "Replace existing", hint: "Overwrite the existing one with this row" },
];

/** The status cell of a possible duplicate: its current choice, and a panel to change it. */
export function DuplicateStatus({ row, currency }: { row: ReviewRow; currency: string }) {
  const [open, setOpen] = useState(false);
  const { refs, floatingStyles, getReferenceProps, getFloatingProps } = usePopover(
    open,
    setOpen,
    "bottom-end",
  );

  const duplicate = row.duplicate;
  if (!duplicate) return null;
  const existing = duplicate.existingTransaction;
  const current = CHOICES.find((choice) => choice.value === duplicate.resolution) ?? CHOICES[0]!;

  return (
    <>
      <button
        type="button"
        ref={refs.setReference}
        aria-haspopup="dialog"
        aria-expanded={open}
        {...getReferenceProps({ onClick: () => setOpen(!open) })}
        className="inline-flex items-center gap-1 rounded-lg border border-amber-500/40 bg-amber-500/10 px-2 py-0.5 text-xs font-medium text-amber-300 hover:bg-amber-500/20"
      >
        <TriangleAlert className="h-3 w-3 shrink-0" aria-hidden />
        <span className="text-left">Duplicate · {current.label}</span>
        <ChevronDown className="h-3 w-3 shrink-0" aria-hidden />
      </button>
      {open && (
        <FloatingPortal>
          <div
            ref={refs.setFloating}
            style={floatingStyles}
            {...getFloatingProps()}
            role="dialog"
            aria-label="Possible duplicate"
            className="z-[60] w-80 rounded-xl border border-neutral-800 bg-neutral-900 p-3 shadow-xl"
          >
            <p className="text-sm font-semibold text-neutral-100">Possible duplicate</p>
            <p className="mt-0.5 text-xs text-neutral-500">Already in your transactions</p>
            <div className="mt-2 flex items-center justify-between gap-3 rounded-lg bg-neutral-950 px-3 py-2 text-sm">
              <span className="min-w-0 truncate text-neutral-300">
                {formatDisplayDate(existing.date) || existing.date} · {existing.merchant}
              </span>
              <span className="shrink-0 text-neutral-100 tabular-nums">{formatCurrency(existing.amount, currency)}</span>
            </div>
            <div role="radiogroup" aria-label="Resolution" className="mt-2 space-y-1">
              {CHOICES.map((choice) => {
                const chosen = choice.value === duplicate.resolution;
                return (
                  <button
                    key={choice.value}
                    type="button"
                    role="radio"
                    aria-checked={chosen}
                    onClick={() => {
                      void reviewOp("review/setDuplicateResolution", { tempId: row.tempId, resolution: choice.value });
                      setOpen(false);
                    }}
                    className={cx(
                      "flex w-full items-start gap-2 rounded-md px-2 py-1.5 text-left hover:bg-neutral-800",
                      chosen && "bg-neutral-800/60",
                    )}
                  >
                    <span className="mt-0.5 flex h-4 w-4 shrink-0 items-center justify-center">
                      {chosen && <Check className="h-4 w-4 text-emerald-400" aria-hidden />}
                    </span>
                    <span>
                      <span className="block text-sm text-neutral-100">{choice.label}</span>
                      <span className="block text-xs text-neutral-500">{choice.hint}</span>
                    </span>
                  </button>
                );
              })}
            </div>
          </div>
        </FloatingPortal>
      )}
    </>
  );
}
