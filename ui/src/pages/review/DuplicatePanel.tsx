import { useState } from "react";
import { Button as AriaButton, Dialog, DialogTrigger, Heading, Popover, ToggleButton, ToggleButtonGroup } from "react-aria-components";
import { Check, ChevronDown, TriangleAlert } from "lucide-react";
import type { DuplicateResolution, ReviewRow } from "../../bridge";
import { formatDisplayDate } from "../../controls/calendar";
import { cx } from "../../controls/cx";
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
  const duplicate = row.duplicate;
  if (!duplicate) return null;
  const existing = duplicate.existingTransaction;
  const current = CHOICES.find((choice) => choice.value === duplicate.resolution) ?? CHOICES[0]!;

  return (
    <DialogTrigger isOpen={open} onOpenChange={setOpen}>
      <AriaButton
        className={({ isFocusVisible }) =>
          cx(
            "inline-flex items-center gap-1 rounded-lg border border-amber-500/40 bg-amber-500/10 px-2 py-0.5 text-xs font-medium whitespace-nowrap text-amber-300 outline-none hover:bg-amber-500/20",
            isFocusVisible && "outline-2 outline-amber-400",
          )
        }
      >
        <TriangleAlert className="h-3 w-3 shrink-0" aria-hidden />
        <span className="text-left">Duplicate · {current.label}</span>
        <ChevronDown className="h-3 w-3 shrink-0" aria-hidden />
      </AriaButton>
      <Popover
        placement="bottom end"
        offset={6}
        containerPadding={8}
        className="z-[70] w-80 rounded-xl border border-neutral-800 bg-neutral-900 p-3 shadow-xl outline-none"
      >
        <Dialog className="outline-none">
          <Heading slot="title" className="text-sm font-semibold text-neutral-100">
            Possible duplicate
          </Heading>
          <p className="mt-0.5 text-xs text-neutral-400">Already in your transactions</p>
          <div className="mt-2 flex items-center justify-between gap-3 rounded-lg bg-neutral-950 px-3 py-2 text-sm">
            <span className="min-w-0 truncate text-neutral-300" title={existing.merchant}>
              {formatDisplayDate(existing.date) || existing.date} · {existing.merchant}
            </span>
            <span className="shrink-0 text-neutral-100 tabular-nums">{formatCurrency(existing.amount, currency)}</span>
          </div>
          <ToggleButtonGroup
            aria-label="Resolution"
            orientation="vertical"
            selectionMode="single"
            disallowEmptySelection
            selectedKeys={[duplicate.resolution]}
            onSelectionChange={(keys) => {
              const [value] = [...keys];
              if (value !== undefined) {
                void reviewOp("review/setDuplicateResolution", { tempId: row.tempId, resolution: value as DuplicateResolution });
              }
              setOpen(false);
            }}
            className="mt-2 flex flex-col gap-1"
          >
            {CHOICES.map((choice) => (
              <ToggleButton
                key={choice.value}
                id={choice.value}
                className={({ isSelected, isFocusVisible, isHovered }) =>
                  cx(
                    "flex w-full cursor-default items-start gap-2 rounded-md px-2 py-1.5 text-left outline-none",
                    (isHovered || isFocusVisible) && "bg-neutral-800",
                    isSelected && "bg-neutral-800/60",
                    isFocusVisible && "outline-2 outline-emerald-500",
                  )
                }
              >
                {({ isSelected }) => (
                  <>
                    <span className="mt-0.5 flex h-4 w-4 shrink-0 items-center justify-center">
                      {isSelected && <Check className="h-4 w-4 text-emerald-400" aria-hidden />}
                    </span>
                    <span>
                      <span className="block text-sm text-neutral-100">{choice.label}</span>
                      <span className="block text-xs text-neutral-400">{choice.hint}</span>
                    </span>
                  </>
                )}
              </ToggleButton>
            ))}
          </ToggleButtonGroup>
        </Dialog>
      </Popover>
    </DialogTrigger>
  );
}
