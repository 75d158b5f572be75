import { cx } from "./cx";

export interface Segment<T extends string> {
  value: T;
  label: string;
}

export interface SegmentedControlProps<T extends string> {
  options: readonly Segment<T>[];
  value: T;
  onChange: (value: T) => void;
  label: string;
  fullWidth?: boolean;
  size?: "sm" | "md";
}

/** A row of buttons of which exactly one is selected. */
export function SegmentedControl<T extends string>({
  options,
  value,
  onChange,
  label,
  fullWidth = false,
  size = "md",
}: SegmentedControlProps<T>) {
  return (
    <div
      role="radiogroup"
      aria-label={label}
      className={cx(
        "rounded-lg border border-neutral-800 bg-neutral-900 p-1",
        fullWidth ? "flex w-full" : "inline-flex",
      )}
    >
      {options.map((option) => {
        const selected = option.value === value;
        return (
          <button
            key={option.value}
            type="button"
            role="radio"
            aria-checked={selected}
            onClick={() => onChange(option.value)}
            className={cx(
              "rounded-md font-medium transition-colors",
              size === "sm" ? "px-2.5 py-1 text-xs" : "px-3 py-1.5 text-sm",
              fullWidth && "flex-1",
              selected ? "bg-neutral-700 text-white shadow-sm" : "text-neutral-400 hover:text-neutral-200",
            )}
          >
            {option.label}
          </button>
        );
      })}
    </div>
  );
}
