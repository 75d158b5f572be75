import { useRef, type ReactNode } from "react";
import {
  Autocomplete,
  Button as AriaButton,
  Input,
  ListBox,
  ListBoxItem,
  Popover,
  SearchField,
  Select as AriaSelect,
  SelectValue,
  useFilter,
  type Key,
} from "react-aria-components";
import { Check, ChevronDown, Search } from "lucide-react";
import { cx } from "./cx";

export interface SelectOption<V extends string = string> {
  value: V;
  label: string;
  /** Shown as a dot before the label. */
  color?: string;
  disabled?: boolean;
}

export type ListAlign = "start" | "end";
/** As wide as the trigger, at least as wide, or at least the wider of the trigger and 14rem. */
export type ListWidthMode = "trigger" | "atLeastTrigger" | "atLeastWide";

interface CommonProps<V extends string> {
  options: readonly SelectOption<V>[];
  placeholder?: string;
  /** Accessible name of the trigger. */
  ariaLabel?: string;
  searchable?: boolean;
  searchPlaceholder?: string;
  size?: "sm" | "md";
  align?: ListAlign;
  widthMode?: ListWidthMode;
  disabled?: boolean;
  className?: string;
  /** Told when the list opens or closes. */
  onOpenChange?: (open: boolean) => void;
}

interface SingleProps<V extends string> extends CommonProps<V> {
  multiple?: false;
  value: V | null;
  onChange: (value: V) => void;
}

interface MultiProps<V extends string> extends CommonProps<V> {
  multiple: true;
  value: readonly V[];
  onChange: (value: V[]) => void;
  /** A fixed trigger text, used instead of the chosen labels. */
  label?: string;
  /** Shows the fixed label with the number chosen in a badge. */
  counted?: boolean;
}

export type SelectProps<V extends string> = SingleProps<V> | MultiProps<V>;

const WIDTHS: Record<ListWidthMode, string> = {
  trigger: "w-(--trigger-width)",
  atLeastTrigger: "min-w-(--trigger-width)",
  atLeastWide: "min-w-[max(var(--trigger-width),14rem)]",
};

// Option values may be empty ("All Accounts"); the list's keys never are.
const toKey = (value: string): string => `o:${value}`;
const fromKey = (key: Key): string => String(key).slice(2);

function Dot({ color }: { color: string | undefined }) {
  if (!color) return null;
  return <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ backgroundColor: color }} aria-hidden />;
}

function triggerText<V extends string>(props: SelectProps<V>, placeholder: string): ReactNode {
  const { options } = props;
  if (!props.multiple) {
    const selected = options.find((option) => option.value === props.value);
    return selected ? (
      <>
        <Dot color={selected.color} />
        <span className="truncate">{selected.label}</span>
      </>
    ) : (
      <span className="truncate text-neutral-400">{placeholder}</span>
    );
  }
  if (props.counted) {
    return (
      <>
        <span className="truncate">{props.label ?? placeholder}</span>
        {props.value.length > 0 && (
          <span className="rounded-full bg-emerald-500/20 px-1.5 text-xs font-semibold text-emerald-300">
            {props.value.length}
          </span>
        )}
      </>
    );
  }
  const labels = options.filter((option) => props.value.includes(option.value)).map((option) => option.label);
  const text = props.label ?? (labels.length > 0 ? labels.join(", ") : null);
  return <span className={cx("truncate", !text && "text-neutral-400")}>{text ?? placeholder}</span>;
}

/**
 * A button that opens a list of options: single or multiple choice, optionally with a search
 * field. Arrows, Home/End, type-ahead, Enter and Escape work as in a native list box.
 */
export function Select<V extends string>(props: SelectProps<V>) {
  const {
    options,
    placeholder = "Select…",
    ariaLabel,
    searchable = false,
    searchPlaceholder = "Search…",
    size = "md",
    align = "start",
    widthMode = "atLeastTrigger",
    disabled = false,
    className,
    onOpenChange,
  } = props;
  const { contains } = useFilter({ sensitivity: "base" });
  const triggerRef = useRef<HTMLButtonElement>(null);

  // A list opened with the mouse can close with nothing focused; the focus then goes back to
  // the trigger, so that it never falls out of a dialog the list sits in.
  const openChanged = (open: boolean) => {
    onOpenChange?.(open);
    if (open) return;
    requestAnimationFrame(() => {
      const active = document.activeElement;
      if (!active || active === document.body) triggerRef.current?.focus();
    });
  };

  const list = (
    <ListBox
      items={options.map((option) => ({ ...option, id: toKey(option.value) }))}
      renderEmptyState={() => <div className="px-3 py-2 text-sm text-neutral-400">No results</div>}
      className={cx("p-1 outline-none", !searchable && "max-h-72 overflow-y-auto")}
    >
      {(option) => (
        <ListBoxItem
          id={option.id}
          textValue={option.label}
          isDisabled={option.disabled}
          className={({ isFocused, isSelected, isDisabled }) =>
            cx(
              "flex cursor-default items-center gap-2 rounded-md px-2.5 outline-none",
              size === "sm" ? "py-1.5 text-xs" : "py-2 text-sm",
              isDisabled ? "cursor-not-allowed text-neutral-500" : "text-neutral-200",
              isFocused && "bg-neutral-800",
              isSelected && "text-emerald-300",
            )
          }
        >
          {({ isSelected }) => (
            <>
              {props.multiple && (
                <span
                  className={cx(
                    "flex h-4 w-4 shrink-0 items-center justify-center rounded border",
                    isSelected ? "border-emerald-500 bg-emerald-500" : "border-neutral-500",
                  )}
                  aria-hidden
                >
                  {isSelected && <Check className="h-3 w-3 text-white" />}
                </span>
              )}
              <Dot color={option.color} />
              <span className="flex-1 truncate">{option.label}</span>
              {!props.multiple && isSelected && <Check className="h-4 w-4 shrink-0" aria-hidden />}
            </>
          )}
        </ListBoxItem>
      )}
    </ListBox>
  );

  const trigger = (
    <>
      <AriaButton
        ref={triggerRef}
        className={({ isFocusVisible, isPressed }) =>
          cx(
            "inline-flex max-w-full items-center gap-2 rounded-lg border border-neutral-800 bg-neutral-900 text-left text-neutral-100",
            "transition-colors outline-none hover:border-neutral-700",
            "disabled:cursor-not-allowed disabled:opacity-50",
            size === "sm" ? "h-8 px-2.5 text-xs" : "h-10 px-3 text-sm",
            isFocusVisible && "outline-2 outline-emerald-500",
            isPressed && "border-neutral-600",
            className,
          )
        }
      >
        <SelectValue className="flex min-w-0 flex-1 items-center gap-2">{() => triggerText(props, placeholder)}</SelectValue>
        <ChevronDown className="h-4 w-4 shrink-0 text-neutral-500" aria-hidden />
      </AriaButton>
      <Popover
        placement={align === "start" ? "bottom start" : "bottom end"}
        offset={6}
        containerPadding={8}
        className={cx(
          "z-[70] flex flex-col overflow-hidden rounded-lg border border-neutral-800 bg-neutral-900 shadow-xl outline-none",
          WIDTHS[widthMode],
        )}
      >
        {searchable ? (
          <Autocomplete filter={contains}>
            <SearchField aria-label={searchPlaceholder} autoFocus className="flex items-center gap-2 border-b border-neutral-800 px-3 py-2">
              <Search className="h-4 w-4 shrink-0 text-neutral-500" aria-hidden />
              <Input
                placeholder={searchPlaceholder}
                className="w-full bg-transparent text-sm text-neutral-100 outline-none placeholder:text-neutral-400 [&::-webkit-search-cancel-button]:hidden"
              />
            </SearchField>
            {/* Behind a search field the options are reached from the field (its active
                descendant); the scroller is a tab stop too, so it also scrolls from the keyboard. */}
            <div tabIndex={0} className="max-h-72 overflow-y-auto outline-none">
              {list}
            </div>
          </Autocomplete>
        ) : (
          list
        )}
      </Popover>
    </>
  );

  if (props.multiple) {
    return (
      <AriaSelect
        selectionMode="multiple"
        aria-label={ariaLabel}
        placeholder={placeholder}
        isDisabled={disabled}
        allowsEmptyCollection={searchable}
        onOpenChange={openChanged}
        value={props.value.map(toKey)}
        onChange={(keys) => props.onChange(keys.map((key) => fromKey(key) as V))}
        className="contents"
      >
        {trigger}
      </AriaSelect>
    );
  }
  return (
    <AriaSelect
      aria-label={ariaLabel}
      placeholder={placeholder}
      isDisabled={disabled}
      allowsEmptyCollection={searchable}
      onOpenChange={openChanged}
      value={props.value === null ? null : toKey(props.value)}
      onChange={(key) => {
        if (key !== null) props.onChange(fromKey(key) as V);
      }}
      className="contents"
    >
      {trigger}
    </AriaSelect>
  );
}
