import { useMemo, useRef, useState, type ReactNode } from "react";
import {
  autoUpdate,
  FloatingPortal,
  useDismiss,
  useFloating,
  useInteractions,
  type Middleware,
} from "@floating-ui/react";
import { Check, ChevronDown, Search } from "lucide-react";
import { cx } from "./cx";
import { filterOptions, listWidth, placeList, type ListAlign, type ListWidthMode } from "./selectPlacement";
import { useEscapeKey } from "./useEscapeKey";

export interface SelectOption<V extends string = string> {
  value: V;
  label: string;
  /** Shown as a dot before the label. */
  color?: string;
  disabled?: boolean;
}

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

// Tailwind's max-h-72: the tallest a list grows before it scrolls.
const LIST_MAX_HEIGHT = 288;

function Dot({ color }: { color: string | undefined }) {
  if (!color) return null;
  return <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ backgroundColor: color }} aria-hidden />;
}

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
  } = props;

  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const listRef = useRef<HTMLDivElement | null>(null);

  const setOpenState = (next: boolean) => {
    setOpen(next);
    if (!next) setQuery("");
  };

  // Places the list with its natural height, so that a list clamped to fit
  // above its trigger does not flip back and forth between the two sides.
  const placement = useMemo<Middleware>(
    () => ({
    name: "listPlacement",
    fn({ elements }) {
      const trigger = elements.reference.getBoundingClientRect();
      const floating = elements.floating;
      const list = listRef.current;
      const chrome = list ? floating.offsetHeight - list.offsetHeight : 0;
      const natural = list ? chrome + Math.min(list.scrollHeight, LIST_MAX_HEIGHT) : floating.offsetHeight;
      const result = placeList(
        trigger,
        { width: floating.offsetWidth, height: natural },
        { width: document.documentElement.clientWidth, height: window.innerHeight },
        align,
      );
      return {
        x: result.left,
        y: result.top,
        data: { listMaxHeight: result.maxHeight === null ? null : Math.max(result.maxHeight - chrome, 0) },
      };
    },
    }),
    [align],
  );

  const { refs, floatingStyles, context, middlewareData, elements } = useFloating({
    open,
    onOpenChange: setOpenState,
    strategy: "fixed",
    placement: "bottom-start",
    middleware: [placement],
    whileElementsMounted: autoUpdate,
  });
  const dismiss = useDismiss(context, { escapeKey: false, outsidePressEvent: "mousedown" });
  const { getReferenceProps, getFloatingProps } = useInteractions([dismiss]);
  useEscapeKey(open, () => setOpenState(false));

  const triggerWidth = elements.reference?.getBoundingClientRect().width ?? 0;
  const listMaxHeight = (middlewareData.listPlacement as { listMaxHeight: number | null } | undefined)?.listMaxHeight;

  const chosen = (value: V) => (props.multiple ? props.value.includes(value) : props.value === value);

  const choose = (option: SelectOption<V>) => {
    if (option.disabled) return;
    if (props.multiple) {
      const next = props.value.includes(option.value)
        ? props.value.filter((v) => v !== option.value)
        : [...props.value, option.value];
      props.onChange(next);
    } else {
      props.onChange(option.value);
      setOpenState(false);
    }
  };

  let triggerContent: ReactNode;
  if (!props.multiple) {
    const selected = options.find((option) => option.value === props.value);
    triggerContent = selected ? (
      <>
        <Dot color={selected.color} />
        <span className="truncate">{selected.label}</span>
      </>
    ) : (
      <span className="truncate text-neutral-500">{placeholder}</span>
    );
  } else if (props.counted) {
    triggerContent = (
      <>
        <span className="truncate">{props.label ?? placeholder}</span>
        {props.value.length > 0 && (
          <span className="rounded-full bg-emerald-500/20 px-1.5 text-xs font-semibold text-emerald-300">
            {props.value.length}
          </span>
        )}
      </>
    );
  } else {
    const labels = options.filter((option) => props.value.includes(option.value)).map((option) => option.label);
    const text = props.label ?? (labels.length > 0 ? labels.join(", ") : null);
    triggerContent = <span className={cx("truncate", !text && "text-neutral-500")}>{text ?? placeholder}</span>;
  }

  const visible = searchable ? filterOptions(options, query) : options;

  return (
    <>
      <button
        type="button"
        ref={refs.setReference}
        disabled={disabled}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-label={ariaLabel}
        {...getReferenceProps({ onClick: () => setOpenState(!open) })}
        className={cx(
          "inline-flex max-w-full items-center gap-2 rounded-lg border border-neutral-800 bg-neutral-900 text-left text-neutral-100",
          "transition-colors hover:border-neutral-700 focus-visible:outline-2 focus-visible:outline-emerald-500",
          "disabled:cursor-not-allowed disabled:opacity-50",
          size === "sm" ? "h-8 px-2.5 text-xs" : "h-10 px-3 text-sm",
          open && "border-neutral-600",
          className,
        )}
      >
        <span className="flex min-w-0 flex-1 items-center gap-2">{triggerContent}</span>
        <ChevronDown
          className={cx("h-4 w-4 shrink-0 text-neutral-500 transition-transform", open && "rotate-180")}
          aria-hidden
        />
      </button>
      {open && (
        <FloatingPortal>
          <div
            ref={refs.setFloating}
            style={{ ...floatingStyles, ...listWidth(widthMode, triggerWidth) }}
            {...getFloatingProps()}
            className="z-[60] flex flex-col overflow-hidden rounded-lg border border-neutral-800 bg-neutral-900 shadow-xl"
          >
            {searchable && (
              <div className="flex items-center gap-2 border-b border-neutral-800 px-3 py-2">
                <Search className="h-4 w-4 shrink-0 text-neutral-500" aria-hidden />
                <input
                  autoFocus
                  value={query}
                  onChange={(event) => setQuery(event.target.value)}
                  placeholder={searchPlaceholder}
                  aria-label={searchPlaceholder}
                  className="w-full bg-transparent text-sm text-neutral-100 placeholder:text-neutral-500 focus:outline-none"
                />
              </div>
            )}
            <div
              ref={listRef}
              role="listbox"
              aria-multiselectable={props.multiple || undefined}
              className="max-h-72 overflow-y-auto p-1"
              style={listMaxHeight != null ? { maxHeight: listMaxHeight } : undefined}
            >
              {visible.length === 0 ? (
                <div className="px-3 py-2 text-sm text-neutral-500">No results</div>
              ) : (
                visible.map((option) => {
                  const isChosen = chosen(option.value);
                  return (
                    <button
                      key={option.value}
                      type="button"
                      role="option"
                      aria-selected={isChosen}
                      aria-disabled={option.disabled || undefined}
                      disabled={option.disabled}
                      onClick={() => choose(option)}
                      className={cx(
                        "flex w-full items-center gap-2 rounded-md px-2.5 text-left",
                        size === "sm" ? "py-1.5 text-xs" : "py-2 text-sm",
                        option.disabled
                          ? "cursor-not-allowed text-neutral-600"
                          : "text-neutral-200 hover:bg-neutral-800",
                        isChosen && "text-emerald-300",
                      )}
                    >
                      {props.multiple && (
                        <span
                          className={cx(
                            "flex h-4 w-4 shrink-0 items-center justify-center rounded border",
                            isChosen ? "border-emerald-500 bg-emerald-500" : "border-neutral-600",
                          )}
                          aria-hidden
                        >
                          {isChosen && <Check className="h-3 w-3 text-white" />}
                        </span>
                      )}
                      <Dot color={option.color} />
                      <span className="flex-1 truncate">{option.label}</span>
                      {!props.multiple && isChosen && <Check className="h-4 w-4 shrink-0" aria-hidden />}
                    </button>
                  );
                })
              )}
            </div>
          </div>
        </FloatingPortal>
      )}
    </>
  );
}
