import { useEffect, useRef, useState } from "react";
import { getLocalTimeZone, parseDate, today as todayIn, type CalendarDate } from "@internationalized/date";
import {
  Button as AriaButton,
  Calendar,
  CalendarCell,
  CalendarGrid,
  DateInput,
  DatePicker as AriaDatePicker,
  DateSegment,
  Dialog,
  Group,
  Popover,
} from "react-aria-components";
import { CalendarDays, ChevronLeft, ChevronRight } from "lucide-react";
import { Button } from "./Button";
import { isOutsideRange, MONTH_NAMES, parseIsoDate, yearChoices } from "./calendar";
import { cx } from "./cx";
import { Select } from "./Select";

export interface DatePickerProps {
  /** "yyyy-MM-dd" or null. */
  value: string | null;
  onChange: (value: string | null) => void;
  /** Earliest allowed date, "yyyy-MM-dd". */
  min?: string | null;
  /** Latest allowed date, "yyyy-MM-dd". */
  max?: string | null;
  clearable?: boolean;
  ariaLabel?: string;
  size?: "sm" | "md";
  disabled?: boolean;
  className?: string;
  /** Told when the calendar opens or closes. */
  onOpenChange?: (open: boolean) => void;
}

const toDate = (text: string | null | undefined): CalendarDate | null =>
  text && parseIsoDate(text) ? parseDate(text) : null;

/**
 * A date typed into its month, day and year parts, or picked from a calendar that can jump to
 * any month and year. A typed date counts once the field is left or Enter is pressed, so that
 * the half-typed year "202" never reaches the page's state.
 */
export function DatePicker({
  value,
  onChange,
  min,
  max,
  clearable = false,
  ariaLabel,
  size = "md",
  disabled = false,
  className,
  onOpenChange,
}: DatePickerProps) {
  const [draft, setDraft] = useState<CalendarDate | null>(() => toDate(value));
  const [open, setOpen] = useState(false);
  const [focused, setFocused] = useState<CalendarDate>(() => toDate(value) ?? todayIn(getLocalTimeZone()));
  const holder = useRef<HTMLDivElement>(null);

  // A new value from the state replaces whatever was typed.
  useEffect(() => setDraft(toDate(value)), [value]);

  const commit = (date: CalendarDate | null) => {
    const text = date ? date.toString() : null;
    if (text === value) return;
    if (text === null ? !clearable : isOutsideRange(text, min, max)) {
      setDraft(toDate(value));
      return;
    }
    onChange(text);
  };

  const openCalendar = (next: boolean) => {
    if (next) setFocused(draft ?? toDate(value) ?? todayIn(getLocalTimeZone()));
    setOpen(next);
    onOpenChange?.(next);
  };

  const choose = (date: CalendarDate | null) => {
    setDraft(date);
    openCalendar(false);
    commit(date);
  };

  const today = todayIn(getLocalTimeZone());
  const years = yearChoices(focused.year, today.year, min, max);

  return (
    <div
      ref={holder}
      className={cx("inline-flex", className)}
      onBlur={(event) => {
        if (!open && !holder.current?.contains(event.relatedTarget as Node | null)) commit(draft);
      }}
      // Capturing: the date parts keep Enter to themselves.
      onKeyDownCapture={(event) => {
        if (event.key === "Enter" && !open) commit(draft);
      }}
    >
      <AriaDatePicker
        aria-label={ariaLabel}
        value={draft}
        onChange={(date) => {
          setDraft(date);
          // A day picked in the calendar counts at once; the calendar closes itself.
          if (open) commit(date);
        }}
        minValue={toDate(min) ?? undefined}
        maxValue={toDate(max) ?? undefined}
        isDisabled={disabled}
        isOpen={open}
        onOpenChange={openCalendar}
        shouldForceLeadingZeros
        granularity="day"
        className="w-full"
      >
        {({ isInvalid }) => (
          <>
            <Group
              className={({ isFocusWithin }) =>
                cx(
                  "inline-flex w-full items-center gap-1 rounded-lg border bg-neutral-900 text-neutral-100 transition-colors",
                  isInvalid ? "border-rose-500" : isFocusWithin ? "border-emerald-600" : "border-neutral-800 hover:border-neutral-700",
                  disabled && "cursor-not-allowed opacity-50",
                  size === "sm" ? "h-8 pr-0.5 pl-2 text-xs" : "h-10 pr-1 pl-3 text-sm",
                )
              }
            >
              <DateInput className="flex min-w-0 flex-1 tabular-nums">
                {(segment) => (
                  <DateSegment
                    segment={segment}
                    className={({ isPlaceholder, isFocused }) =>
                      cx(
                        "rounded px-px outline-none",
                        segment.type === "literal" && "text-neutral-500",
                        isPlaceholder && "text-neutral-400",
                        isFocused && "bg-emerald-600 text-white",
                      )
                    }
                  />
                )}
              </DateInput>
              <AriaButton
                className={({ isFocusVisible }) =>
                  cx(
                    "flex shrink-0 items-center justify-center rounded-md text-neutral-400 outline-none hover:bg-neutral-800 hover:text-neutral-100",
                    size === "sm" ? "h-6 w-6" : "h-8 w-8",
                    isFocusVisible && "outline-2 outline-emerald-500",
                  )
                }
              >
                <CalendarDays className="h-4 w-4" aria-hidden />
              </AriaButton>
            </Group>
            <Popover
              placement="bottom start"
              offset={6}
              containerPadding={8}
              className="z-[70] w-72 rounded-xl border border-neutral-800 bg-neutral-900 p-3 shadow-xl outline-none"
            >
              <Dialog aria-label={ariaLabel ? `${ariaLabel}: calendar` : "Choose date"} className="outline-none">
                <Calendar
                  focusedValue={focused}
                  onFocusChange={setFocused}
                  aria-label={ariaLabel}
                >
                  <div className="mb-2 flex items-center gap-1">
                    <AriaButton slot="previous" aria-label="Previous month" className={NAV_BUTTON}>
                      <ChevronLeft className="h-4 w-4" aria-hidden />
                    </AriaButton>
                    <Select
                      size="sm"
                      ariaLabel="Month"
                      className="flex-1"
                      options={MONTH_NAMES.map((name, index) => ({ value: String(index + 1), label: name }))}
                      value={String(focused.month)}
                      onChange={(month) => setFocused(focused.set({ month: Number(month) }))}
                    />
                    <Select
                      size="sm"
                      ariaLabel="Year"
                      options={years.map((year) => ({ value: String(year), label: String(year) }))}
                      value={String(focused.year)}
                      onChange={(year) => setFocused(focused.set({ year: Number(year) }))}
                    />
                    <AriaButton slot="next" aria-label="Next month" className={NAV_BUTTON}>
                      <ChevronRight className="h-4 w-4" aria-hidden />
                    </AriaButton>
                  </div>
                  <CalendarGrid className="w-full border-collapse text-center" weekdayStyle="short">
                    {(date) => (
                      <CalendarCell
                        date={date}
                        className={({ isSelected, isDisabled, isOutsideMonth, isFocusVisible, isToday }) =>
                          cx(
                            "flex h-9 cursor-default items-center justify-center rounded-md text-sm outline-none transition-colors",
                            isSelected
                              ? "bg-emerald-600 font-semibold text-white"
                              : isDisabled
                                ? "cursor-not-allowed text-neutral-600 line-through"
                                : isOutsideMonth
                                  ? "text-neutral-500 hover:bg-neutral-800"
                                  : "text-neutral-200 hover:bg-neutral-800",
                            isToday && !isSelected && "ring-1 ring-emerald-500/60 ring-inset",
                            isFocusVisible && "outline-2 outline-emerald-400",
                          )
                        }
                      />
                    )}
                  </CalendarGrid>
                </Calendar>
                <div className="mt-3 flex items-center justify-between border-t border-neutral-800 pt-3">
                  <Button
                    variant="ghost"
                    size="sm"
                    disabled={isOutsideRange(today.toString(), min, max)}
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
              </Dialog>
            </Popover>
          </>
        )}
      </AriaDatePicker>
    </div>
  );
}

const NAV_BUTTON =
  "flex h-8 w-8 shrink-0 items-center justify-center rounded-lg text-neutral-300 outline-none hover:bg-neutral-800 hover:text-neutral-100 data-[focus-visible]:outline-2 data-[focus-visible]:outline-neutral-400";
