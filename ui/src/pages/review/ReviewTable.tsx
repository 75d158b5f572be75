import { type RefObject, useRef, useState } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { Button as AriaButton, Tooltip, TooltipTrigger } from "react-aria-components";
import { HandCoins, TriangleAlert } from "lucide-react";
import type { Category, ReviewField, ReviewRow } from "../../bridge";
import { DatePicker } from "../../controls/DatePicker";
import { cx } from "../../controls/cx";
import { Select } from "../../controls/Select";
import { formatCurrency } from "../../format";
import { DuplicateStatus } from "./DuplicatePanel";
import { reviewOp } from "./reviewOps";
import { confidencePercent } from "./text";

function setEditing(row: ReviewRow, field: ReviewField | null): void {
  void reviewOp("review/setEditingField", { tempId: row.tempId, field });
}

/**
 * A text or number field that commits on Enter or when it loses focus and
 * cancels on Escape; whichever comes first wins.
 */
function InlineField({
  initial,
  label,
  type,
  onCommit,
  onCancel,
}: {
  initial: string;
  label: string;
  type: "text" | "number";
  onCommit: (text: string) => void;
  onCancel: () => void;
}) {
  const [text, setText] = useState(initial);
  const finished = useRef(false);
  const finish = (commit: boolean) => {
    if (finished.current) return;
    finished.current = true;
    if (commit) onCommit(text);
    else onCancel();
  };
  return (
    <input
      autoFocus
      aria-label={label}
      type={type}
      step={type === "number" ? "0.01" : undefined}
      value={text}
      onChange={(event) => setText(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          finish(true);
        } else if (event.key === "Escape") {
          // Cancels the edit only; the review's own Escape action (leaving it) does not also run.
          event.preventDefault();
          event.stopPropagation();
          finish(false);
        }
      }}
      onBlur={() => finish(true)}
      onClick={(event) => event.stopPropagation()}
      className="h-8 w-full min-w-0 rounded-md border border-emerald-600 bg-neutral-950 px-2 text-sm text-neutral-100 outline-none"
    />
  );
}

// The row shows as being edited while its calendar is open.
function DateCell({ row }: { row: ReviewRow }) {
  return (
    <DatePicker
      ariaLabel={`Date of ${row.merchant}`}
      size="sm"
      className="w-full"
      value={row.date}
      onOpenChange={(open) => setEditing(row, open ? "date" : null)}
      onChange={(date) => {
        if (date) void reviewOp("review/updateTransactionField", { tempId: row.tempId, field: "date", value: date });
      }}
    />
  );
}

function MerchantCell({ row }: { row: ReviewRow }) {
  if (row.editingField === "merchant") {
    return (
      <InlineField
        initial={row.merchant}
        label="Merchant"
        type="text"
        onCommit={(text) =>
          void reviewOp("review/updateTransactionField", { tempId: row.tempId, field: "merchant", value: text })
        }
        onCancel={() => setEditing(row, null)}
      />
    );
  }
  // Names and descriptions are often cut: the full texts show on hover and on keyboard focus.
  return (
    <TooltipTrigger delay={300}>
      <AriaButton
        className={({ isFocusVisible }) =>
          cx(
            "block w-full min-w-0 rounded px-1 py-0.5 text-left outline-none hover:bg-neutral-800",
            isFocusVisible && "outline-2 outline-emerald-500",
          )
        }
        onPress={() => setEditing(row, "merchant")}
      >
      <span className="block min-w-0">
        <span className="flex min-w-0 items-center gap-1.5">
          <span data-testid="merchant" className="truncate font-medium text-neutral-100">
            {row.merchant}
          </span>
          {row.matchedRuleId && (
            <span className="shrink-0 rounded bg-emerald-500/15 px-1 text-[10px] font-semibold text-emerald-300">auto</span>
          )}
        </span>
        {row.description && <span className="block truncate text-xs text-neutral-400 xl:hidden">{row.description}</span>}
      </span>
      </AriaButton>
      <Tooltip
        placement="bottom start"
        offset={4}
        className="z-[70] max-w-md rounded-lg border border-neutral-700 bg-neutral-800 px-3 py-2 text-sm break-words text-neutral-100 shadow-xl"
      >
        <span className="block font-medium">{row.merchant}</span>
        {row.description && <span className="mt-0.5 block text-xs text-neutral-300">{row.description}</span>}
      </Tooltip>
    </TooltipTrigger>
  );
}

function AmountCell({ row }: { row: ReviewRow }) {
  if (row.editingField === "amount") {
    return (
      <InlineField
        initial={String(row.amount)}
        label="Amount"
        type="number"
        onCommit={(text) => {
          // The core reads the amount from the text; text that is not a number only closes the cell.
          void reviewOp("review/updateTransactionField", { tempId: row.tempId, field: "amount", value: text });
        }}
        onCancel={() => setEditing(row, null)}
      />
    );
  }
  return (
    <button
      type="button"
      className="w-full rounded px-1 py-0.5 text-right hover:bg-neutral-800"
      onClick={() => setEditing(row, "amount")}
    >
      <span className={cx("block tabular-nums", row.amount > 0 ? "text-emerald-400" : "text-neutral-100")}>
        {row.amountText}
      </span>
      {row.foreignLine && (
        <span className="block text-[11px] whitespace-nowrap text-neutral-400" title={row.foreignLine}>
          {row.foreignLine}
        </span>
      )}
    </button>
  );
}

function ReimbursedCell({ row, currency }: { row: ReviewRow; currency: string }) {
  const skipped = row.duplicate?.resolution === "skip";
  if (!row.isExpense || skipped) return null;
  const full = Math.abs(row.amount);
  const toggle = () =>
    void reviewOp("review/setTransactionReimbursedAmount", {
      tempId: row.tempId,
      amount: row.reimbursedAmount > 0 ? 0 : full,
    });
  if (row.reimbursedAmount <= 0) {
    return (
      <button
        type="button"
        aria-label="Mark reimbursed"
        title="Mark reimbursed"
        onClick={toggle}
        className="rounded p-1 text-neutral-500 hover:bg-neutral-800 hover:text-sky-300"
      >
        <HandCoins className="h-4 w-4" aria-hidden />
      </button>
    );
  }
  const isFull = Math.abs(full - row.reimbursedAmount) < 0.005;
  return (
    <button
      type="button"
      onClick={toggle}
      className="whitespace-nowrap rounded-full bg-sky-500/15 px-2 py-0.5 text-xs font-medium text-sky-300 hover:bg-sky-500/25"
    >
      {isFull ? "Reimbursed" : `${formatCurrency(row.reimbursedAmount, currency)} reimbursed`}
    </button>
  );
}

function ConfidenceCell({ row }: { row: ReviewRow }) {
  const text = confidencePercent(row.confidence);
  if (!row.isLowConfidence) return <span className="text-xs text-neutral-400 tabular-nums">{text}</span>;
  return (
    <span className="inline-flex items-center gap-1 rounded-full bg-amber-500/15 px-2 py-0.5 text-xs font-medium text-amber-300 tabular-nums">
      <TriangleAlert className="h-3 w-3" aria-hidden />
      {text}
    </span>
  );
}

// Every row is its own grid, so the columns are fixed widths; the amount column fits a
// converted amount's foreign line on one line. Narrower windows show the description under
// the merchant instead of in its own column.
const GRID = cx(
  "grid items-center gap-2 px-3",
  "grid-cols-[1.25rem_8rem_minmax(8rem,1fr)_8.5rem_9rem_6rem_4.75rem_8.5rem]",
  "xl:grid-cols-[1.25rem_8rem_minmax(8rem,1.4fr)_minmax(5rem,1fr)_9rem_9.5rem_6rem_4.75rem_9.5rem]",
);

function Row({ row, categories, currency }: { row: ReviewRow; categories: Category[]; currency: string }) {
  const skipped = row.duplicate?.resolution === "skip";
  return (
    <div
      role="row"
      data-testid="review-row"
      data-merchant={row.merchant}
      className={cx(
        GRID,
        "border-b border-l-2 border-b-neutral-800/70 py-2 text-sm",
        row.isLowConfidence ? "border-l-amber-500" : "border-l-transparent",
        row.editingField !== null && "bg-neutral-800/50",
      )}
    >
      <span role="cell">
        <input
          type="checkbox"
          aria-label={`Select ${row.merchant}`}
          checked={row.selected}
          onChange={() => void reviewOp("review/toggleTransactionSelected", { tempId: row.tempId })}
          className="h-4 w-4 accent-emerald-500"
        />
      </span>
      <span role="cell" className={cx(skipped && "line-through opacity-50")}>
        <DateCell row={row} />
      </span>
      <span role="cell" className={cx("min-w-0", skipped && "line-through opacity-50")}>
        <MerchantCell row={row} />
      </span>
      <span
        role="cell"
        title={row.description || undefined}
        className={cx("hidden truncate text-xs text-neutral-400 xl:block", skipped && "line-through opacity-50")}
      >
        {row.description}
      </span>
      <span role="cell" className={cx("min-w-0", skipped && "opacity-50")}>
        <Select
          searchable
          size="sm"
          ariaLabel={`Category of ${row.merchant}`}
          className="w-full border-transparent bg-transparent hover:border-neutral-700"
          widthMode="atLeastTrigger"
          options={categories.map((c) => ({ value: c.id, label: c.name, color: c.color }))}
          value={row.categoryId}
          onChange={(categoryId) => void reviewOp("review/changeCategory", { tempId: row.tempId, categoryId })}
        />
      </span>
      <span role="cell" className={cx("text-right", skipped && "line-through opacity-50")}>
        <AmountCell row={row} />
      </span>
      <span role="cell" className={cx(skipped && "opacity-50")}>
        <ReimbursedCell row={row} currency={currency} />
      </span>
      <span role="cell" className={cx(skipped && "opacity-50")}>
        <ConfidenceCell row={row} />
      </span>
      <span role="cell">{row.duplicate && <DuplicateStatus row={row} currency={currency} />}</span>
    </div>
  );
}

// A bank file can bring tens of thousands of rows: past this many only those in view are drawn.
const DRAW_ALL_UP_TO = 200;
const ROW_ESTIMATE = 52;

/** The rows of a long review, drawn as they scroll into view. */
function VirtualRows({
  rows,
  categories,
  currency,
  scroller,
}: {
  rows: ReviewRow[];
  categories: Category[];
  currency: string;
  scroller: RefObject<HTMLDivElement | null>;
}) {
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_ESTIMATE,
    overscan: 12,
    getItemKey: (i) => rows[i]?.tempId ?? i,
  });
  return (
    <div style={{ height: virtualizer.getTotalSize(), position: "relative" }}>
      {virtualizer.getVirtualItems().map((item) => (
        <div
          key={item.key}
          data-index={item.index}
          ref={virtualizer.measureElement}
          className="absolute left-0 top-0 w-full"
          style={{ transform: `translateY(${item.start}px)` }}
        >
          <Row row={rows[item.index]!} categories={categories} currency={currency} />
        </div>
      ))}
    </div>
  );
}

/** The rows under review with their inline editors. */
export function ReviewTable({
  rows,
  categories,
  currency,
}: {
  rows: ReviewRow[];
  categories: Category[];
  currency: string;
}) {
  const allSelected = rows.length > 0 && rows.every((row) => row.selected);
  const scroller = useRef<HTMLDivElement>(null);
  return (
    // Its own scroller, so that the column titles stay in view above hundreds of rows.
    <div
      ref={scroller}
      role="table"
      aria-label="Transactions to import"
      data-testid="review-table"
      className="max-h-[calc(100vh-16rem)] min-h-64 overflow-auto rounded-xl border border-neutral-800 bg-neutral-900"
    >
      <div className="min-w-[54rem]">
        <div
          role="row"
          className={cx(GRID, "sticky top-0 z-[1] border-b border-neutral-800 bg-neutral-900 py-2 text-xs font-medium text-neutral-400")}
        >
          <span role="columnheader">
            <input
              type="checkbox"
              aria-label="Select all"
              checked={allSelected}
              onChange={() => void reviewOp("review/toggleAllSelected", {})}
              className="h-4 w-4 accent-emerald-500"
            />
          </span>
          <span role="columnheader">Date</span>
          <span role="columnheader">Merchant</span>
          <span role="columnheader" className="hidden xl:block">
            Description
          </span>
          <span role="columnheader">Category</span>
          <span role="columnheader" className="text-right">
            Amount
          </span>
          <span role="columnheader">Reimbursed</span>
          <span role="columnheader">Confidence</span>
          <span role="columnheader">Status</span>
        </div>
        {rows.length > DRAW_ALL_UP_TO ? (
          <VirtualRows rows={rows} categories={categories} currency={currency} scroller={scroller} />
        ) : (
          rows.map((row) => <Row key={row.tempId} row={row} categories={categories} currency={currency} />)
        )}
      </div>
    </div>
  );
}
