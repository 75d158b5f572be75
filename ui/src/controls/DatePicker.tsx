import { useState } from "react";
import { FloatingPortal } from "@floating-ui/react";
import { Calendar, ChevronDown, ChevronLeft, ChevronRight } from "lucide-react";
import { Button } from "./Button";
import { usePopover } from "./usePopover";
import {
  addMonths,
  formatDisplayDate,
  formatMonthLabel,
  initialMonth,
  isOutsideRange,
  toIsoDate,
  weekGrid,
  WEEKDAYS,
  type YearMonth,
} from "./calendar";
import { cx } from "./cx";

export interface DatePickerProps {
  /** "yyyy-MM-dd" or null. */
  value: string | null;
  onChange: (value: string | null) => void;
  /** Earliest allowed date, "yyyy-MM-dd". */
  min?: string | null;
  /** Latest allowed date, "yyyy-MM-dd". */
  max?: string | null;
  clearable?: boolean;
  placeholder?: string;
  ariaLabel?: string;
  size?: "sm" | "md";
  disabled?: boolean;
  className?: string;
}

export function DatePicker({
  value,
  onChange,
  min,
  max,
  clearable = false,
  placeholder = "Select date",
  ariaLabel,
  size = "md",
  disabled = false,
  className,
}: DatePickerProps) {
  const [open, setOpen] = useState(false);
  const [month, setMonth] = useState<YearMonth>(() => initialMonth(value, toIsoDate(new Date())));

  const openPicker = (next: boolean) => {
    if (next) setMonth(initialMonth(value, toIsoDate(new Date())));
    setOpen(next);
  };

  const { refs, floatingStyles, getReferenceProps, getFloatingProps } = usePopover(
    open,
    openPicker,
    "bottom-start",
  );

  const today = toIsoDate(new Date());
  const choose = (date: string | null) => {
    onChange(date);
    setOpen(false);
  };

  const display = value ? formatDisplayDate(value) : "";

  return (
    <>
      <button
        type="button"
        ref={refs.setReference}
        disabled={disabled}
        aria-haspopup="dialog"
        aria-expanded={open}
        aria-label={ariaLabel}
        {...getReferenceProps({ onClick: () => openPicker(!open) })}
        className={cx(
          "inline-flex items-center gap-2 rounded-lg border border-neutral-800 bg-neutral-900 text-left text-neutral-100",
          "transition-colors hover:border-neutral-700 focus-visible:outline-2 focus-visible:outline-emerald-500",
          "disabled:cursor-not-allowed disabled:opacity-50",
          size === "sm" ? "h-8 px-2.5 text-xs" : "h-10 px-3 text-sm",
          className,
        )}
      >
        <Calendar className="h-4 w-4 shrink-0 text-neutral-500" aria-hidden />
        <span className={cx("flex-1 truncate", !display && "text-neutral-500")}>{display || placeholder}</span>
        <ChevronDown className="h-4 w-4 shrink-0 text-neutral-500" aria-hidden />
      </button>
      {open && (
        <FloatingPortal>
          <div
            ref={refs.setFloating}
            style={floatingStyles}
            {...getFloatingProps()}
            role="dialog"
            aria-label={ariaLabel ?? "Choose date"}
            className="z-[60] w-72 rounded-xl border border-neutral-800 bg-neutral-900 p-3 shadow-xl"
          >
            <div className="mb-2 flex items-center justify-between">
              <Button
                variant="ghost"
                size="icon"
                aria-label="Previous month"
                title="Previous month"
                onClick={() => setMonth((m) => addMonths(m, -1))}
              >
                <ChevronLeft className="h-4 w-4" aria-hidden />
              </Button>
              <span className="text-sm font-medium text-neutral-100">{formatMonthLabel(month)}</span>
              <Button
                variant="ghost"
                size="icon"
                aria-label="Next month"
                title="Next month"
                onClick={() => setMonth((m) => addMonths(m, 1))}
              >
                <ChevronRight className="h-4 w-4" aria-hidden />
              </Button>
            </div>
            <div role="grid" className="grid grid-cols-7 gap-0.5 text-center">
              {WEEKDAYS.map((weekday) => (
                <div key={weekday} role="columnheader" className="py-1 text-xs font-medium text-neutral-500">
                  {weekday}
                </div>
              ))}
              {weekGrid(month)
                .flat()
                .map((day) => {
                  const outside = isOutsideRange(day.date, min, max);
                  const selected = day.date === value;
                  const isToday = day.date === today;
                  return (
                    <button
                      key={day.date}
                      type="button"
                      role="gridcell"
                      aria-selected={selected}
                      aria-label={formatDisplayDate(day.date)}
                      disabled={outside}
                      onClick={() => choose(day.date)}
                      className={cx(
                        "h-9 rounded-md text-sm transition-colors",
                        selected
                          ? "bg-emerald-600 font-semibold text-white"
                          : outside
                            ? "cursor-not-allowed text-neutral-700 line-through"
                            : day.inMonth
                              ? "text-neutral-200 hover:bg-neutral-800"
                              : "text-neutral-600 hover:bg-neutral-800",
                        isToday && !selected && "ring-1 ring-emerald-500/60 ring-inset",
                      )}
                    >
                      {day.day}
                    </button>
                  );
                })}
            </div>
            <div className="mt-3 flex items-center justify-between border-t border-neutral-800 pt-3">
              <Button
                variant="ghost"
                size="sm"
                disabled={isOutsideRange(today, min, max)}
                onClick={() => choose(today)}
              >
                Today
              </Button>
              {clearable && (
                <Button variant="ghost" size="sm" onClick={() => choose(null)}>
                  Clear
                </Button>
              )}
            </div>
          </div>
        </FloatingPortal>
      )}
    </>
  );
}
