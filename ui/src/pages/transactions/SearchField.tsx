import { useEffect, useRef, useState } from "react";
import { Search, X } from "lucide-react";
import { fireOp } from "../../bridge";
import { onShellAction } from "../../shell/shellActions";

// Long enough to let a burst of keys through as one search, short enough to feel immediate.
const SEARCH_DELAY_MS = 150;

/**
 * One field searching merchant, description, notes, category and amount (the core does the
 * matching). The text goes to the core shortly after the last key; the field follows the
 * search when a chip, "Clear Filters" or another page changes it.
 */
export function SearchField({ searchQuery }: { searchQuery: string }) {
  const [text, setText] = useState(searchQuery);
  const sent = useRef(searchQuery);
  const timer = useRef<number | undefined>(undefined);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (searchQuery === sent.current) return;
    sent.current = searchQuery;
    window.clearTimeout(timer.current);
    setText(searchQuery);
  }, [searchQuery]);

  useEffect(
    () =>
      onShellAction("focusSearch", () => {
        input.current?.focus();
        input.current?.select();
        return input.current !== null;
      }),
    [],
  );
  useEffect(() => () => window.clearTimeout(timer.current), []);

  const send = (value: string) => {
    window.clearTimeout(timer.current);
    if (value === sent.current) return;
    sent.current = value;
    fireOp("transactions/setFilters", { searchQuery: value });
  };
  const change = (value: string) => {
    setText(value);
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => send(value), SEARCH_DELAY_MS);
  };

  return (
    <div className="relative min-w-56 flex-1 sm:max-w-sm">
      <Search className="pointer-events-none absolute top-1/2 left-3 h-4 w-4 -translate-y-1/2 text-neutral-500" aria-hidden />
      <input
        ref={input}
        type="search"
        aria-label="Search transactions"
        placeholder="Search merchant, notes, category, amount…"
        value={text}
        onChange={(event) => change(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") send(text);
        }}
        className="h-9 w-full rounded-md border border-neutral-700 bg-neutral-900 pr-8 pl-9 text-sm text-neutral-100 outline-none placeholder:text-neutral-500 focus:border-emerald-500 [&::-webkit-search-cancel-button]:hidden"
      />
      {text !== "" && (
        <button
          type="button"
          aria-label="Clear search"
          onClick={() => {
            setText("");
            send("");
            input.current?.focus();
          }}
          className="absolute top-1/2 right-2 -translate-y-1/2 rounded p-0.5 text-neutral-500 hover:text-neutral-200"
        >
          <X className="h-3.5 w-3.5" aria-hidden />
        </button>
      )}
    </div>
  );
}
