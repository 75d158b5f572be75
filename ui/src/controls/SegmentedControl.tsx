import { ToggleButton, ToggleButtonGroup } from "react-aria-components";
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

/**
 * A row of segments of which exactly one is selected: a radio group whose arrow keys move
 * between the segments and whose Space or Enter chooses one.
 */
export function SegmentedControl<T extends string>({
  options,
  value,
  onChange,
  label,
  fullWidth = false,
  size = "md",
}: SegmentedControlProps<T>) {
  return (
    <ToggleButtonGroup
      aria-label={label}
      orientation="horizontal"
      selectionMode="single"
      disallowEmptySelection
      selectedKeys={[value]}
      onSelectionChange={(keys) => {
        const [next] = [...keys];
        if (next !== undefined && next !== value) onChange(String(next) as T);
      }}
      className={cx(
        "rounded-lg border border-neutral-800 bg-neutral-900 p-1",
        fullWidth ? "flex w-full" : "inline-flex",
      )}
    >
      {options.map((option) => (
        <ToggleButton
          key={option.value}
          id={option.value}
          className={({ isSelected, isFocusVisible }) =>
            cx(
              "cursor-default rounded-md text-center font-medium transition-colors outline-none",
              size === "sm" ? "px-2.5 py-1 text-xs" : "px-3 py-1.5 text-sm",
              fullWidth && "flex-1",
              isSelected ? "bg-neutral-700 text-white shadow-sm" : "text-neutral-400 hover:text-neutral-200",
              isFocusVisible && "outline-2 outline-emerald-500",
            )
          }
        >
          {option.label}
        </ToggleButton>
      ))}
    </ToggleButtonGroup>
  );
}
