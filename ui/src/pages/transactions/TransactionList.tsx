import { useRef } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { ArrowDown, ArrowUp } from "lucide-react";
import { fireOp, type SortKey, type TransactionRow, type TransactionsState } from "../../bridge";

const ROW_ESTIMATE = 73;
const EXPANDED_ESTIMATE = 280;

interface ListProps {
  state: TransactionsState;
  onEdit: (row: TransactionRow) => void;
  onDelete: (row: TransactionRow) => void;
}

/** A column title that sorts by its column; it tells assistive technology how the list is sorted. */
function SortHeading({
  field,
  label,
  state,
  className,
}: {
  field: SortKey;
  label: string;
  state: TransactionsState;
  className?: string;
}) {
  const { sortField, sortDirection } = state.filters;
  const active = sortField === field;
  const click = () => {
    if (active) {
      fireOp("transactions/setFilters", { sortDirection: sortDirection === "asc" ? "desc" : "asc" });
    } else {
      fireOp("transactions/setFilters", { sortField: field, sortDirection: field === "merchant" ? "asc" : "desc" });
    }
  };
  const sort = active ? (sortDirection === "asc" ? "ascending" : "descending") : "none";
  return (
    <span role="columnheader" aria-sort={sort} className={className}>
      <button type="button" onClick={click} className="inline-flex items-center gap-1 hover:text-neutral-200">
        {label}
        {active && (sortDirection === "asc" ? <ArrowUp size={12} aria-hidden /> : <ArrowDown size={12} aria-hidden />)}
      </button>
    </span>
  );
}

function Detail({ row, onDelete }: { row: TransactionRow; onDelete: () => void }) {
  const converted = row.foreignLine !== null;
  return (
    <div className="grid grid-cols-2 gap-3 border-t border-neutral-800 bg-neutral-950/60 px-4 py-3 text-xs text-neutral-300" data-testid="detail-panel">
      {row.description && <Field label="Description" value={row.description} />}
      {row.statementFileName && <Field label="Statement" value={row.statementFileName} />}
      {row.tags.length > 0 && (
        <div>
          <div className="text-neutral-500">Tags</div>
          <div className="mt-1 flex flex-wrap gap-1">
            {row.tags.map((tag) => (
              <span key={tag} className="rounded-full bg-neutral-800 px-2 py-0.5">
                {tag}
              </span>
            ))}
          </div>
        </div>
      )}
      {row.notes && <Field label="Notes" value={row.notes} />}
      {converted && (
        <>
          <Field label="Original Amount" value={row.originalAmountText ?? ""} />
          <Field label="Exchange Rate" value={row.exchangeRateText ?? ""} />
          <Field label="Converted Amount" value={row.amountText} />
        </>
      )}
      {row.reimbursedAmount > 0 && (
        <Field label="Reimbursed Amount" value={`${row.reimbursedText} reimbursed · ${row.effectiveText} effective`} />
      )}
      <div className="col-span-2">
        <button
          type="button"
          className="rounded-md border border-red-500/60 px-3 py-1 text-red-400 hover:bg-red-500/10"
          onClick={(e) => {
            e.stopPropagation();
            onDelete();
          }}
        >
          Delete
        </button>
      </div>
    </div>
  );
}

function Field({ label, value }: { label: string; value: string }) {
  return (
    <div>
      <div className="text-neutral-500">{label}</div>
      <div className="mt-0.5 whitespace-pre-wrap break-words">{value}</div>
    </div>
  );
}

const GRID = "grid grid-cols-[7rem_minmax(0,2fr)_minmax(0,1fr)_9rem_minmax(0,1fr)_6rem] items-center gap-3 px-4";

export function TransactionList({ state, onEdit, onDelete }: ListProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const rows = state.rows;
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: (i) => (rows[i]?.id === state.expandedRowId ? EXPANDED_ESTIMATE : ROW_ESTIMATE),
    overscan: 10,
    getItemKey: (i) => rows[i]?.id ?? i,
  });

  return (
    <div className="rounded-lg border border-neutral-800 bg-neutral-900" role="table" aria-label="Transactions">
      <div className={`${GRID} border-b border-neutral-800 py-2 text-xs font-medium text-neutral-400`} role="row">
        <SortHeading field="date" label="Date" state={state} />
        <SortHeading field="merchant" label="Merchant" state={state} />
        <span role="columnheader">Category</span>
        <SortHeading field="amount" label="Amount" state={state} className="text-right" />
        <span role="columnheader">Account</span>
        <span role="columnheader" className="text-right">
          Actions
        </span>
      </div>
      <div ref={scroller} className="max-h-[70vh] overflow-y-auto">
        <div style={{ height: virtualizer.getTotalSize(), position: "relative" }}>
          {virtualizer.getVirtualItems().map((item) => {
            const row = rows[item.index]!;
            const expanded = row.id === state.expandedRowId;
            return (
              <div
                key={item.key}
                data-index={item.index}
                ref={virtualizer.measureElement}
                className="absolute left-0 top-0 w-full border-b border-neutral-800"
                style={{ transform: `translateY(${item.start}px)` }}
              >
                <div
                  role="row"
                  data-testid="transaction-row"
                  data-expanded={expanded}
                  className={`${GRID} group cursor-pointer py-3 text-sm outline-none hover:bg-neutral-800/40 focus-visible:bg-neutral-800/60 focus-visible:outline-2 focus-visible:-outline-offset-2 focus-visible:outline-emerald-500`}
                  tabIndex={0}
                  onClick={() => fireOp("transactions/setExpandedRowId", { id: expanded ? null : row.id })}
                  onKeyDown={(event) => {
                    if (event.target !== event.currentTarget || (event.key !== "Enter" && event.key !== " ")) return;
                    event.preventDefault();
                    fireOp("transactions/setExpandedRowId", { id: expanded ? null : row.id });
                  }}
                >
                  <span role="cell" className="text-neutral-400">{row.displayDate}</span>
                  <span role="cell" className="min-w-0">
                    <span className="block truncate font-semibold text-neutral-100">{row.merchant}</span>
                    {row.description && <span className="block truncate text-xs text-neutral-400">{row.description}</span>}
                  </span>
                  <span role="cell">
                    {/* The category's colour marks the pill; its name stays readable on any colour. */}
                    <span
                      className="inline-flex max-w-full items-center gap-1.5 rounded-full px-2 py-0.5 text-xs text-neutral-100"
                      style={{ backgroundColor: `${row.categoryColor}26` }}
                    >
                      <span className="h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: row.categoryColor }} aria-hidden />
                      <span className="truncate">{row.categoryName}</span>
                    </span>
                  </span>
                  <span role="cell" className="text-right">
                    <span className="flex flex-wrap justify-end gap-1">
                      {row.isExcluded && <span className="rounded bg-neutral-800 px-1.5 text-[10px] text-neutral-400">Excluded</span>}
                      {row.reimbursedAmount > 0 && (
                        <span className="rounded bg-sky-500/10 px-1.5 text-[10px] text-sky-400">
                          {row.fullyReimbursed ? "Reimbursed" : `${row.reimbursedText} reimbursed`}
                        </span>
                      )}
                    </span>
                    <span
                      className={`block tabular-nums ${
                        row.fullyReimbursed ? "text-neutral-500 line-through" : row.amount > 0 ? "text-emerald-400" : "text-neutral-100"
                      }`}
                    >
                      {row.amountText}
                    </span>
                    {row.foreignLine && <span className="block text-[11px] whitespace-nowrap text-neutral-400">{row.foreignLine}</span>}
                  </span>
                  <span role="cell" className="truncate text-neutral-400">{row.accountLabel}</span>
                  <span role="cell" className="flex justify-end gap-1 opacity-0 transition-opacity group-hover:opacity-100 group-focus-within:opacity-100">
                    <button
                      type="button"
                      className="rounded px-2 py-1 text-xs text-neutral-300 hover:bg-neutral-700"
                      onClick={(e) => {
                        e.stopPropagation();
                        onEdit(row);
                      }}
                    >
                      Edit
                    </button>
                    <button
                      type="button"
                      className="rounded px-2 py-1 text-xs text-red-400 hover:bg-red-500/10"
                      onClick={(e) => {
                        e.stopPropagation();
                        onDelete(row);
                      }}
                    >
                      Delete
                    </button>
                  </span>
                </div>
                {expanded && <Detail row={row} onDelete={() => onDelete(row)} />}
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}
