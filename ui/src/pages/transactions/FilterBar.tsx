import { useEffect, useState } from "react";
import { ArrowDown, ArrowUp, SlidersHorizontal, X } from "lucide-react";
import { fireOp, type FilterKind, type TransactionsState } from "../../bridge";
import { Button } from "../../controls/Button";
import { DatePicker } from "../../controls/DatePicker";
import { Select } from "../../controls/Select";
import { features } from "../../features";
import { PRESET_OPTIONS, SORT_OPTIONS, TYPE_OPTIONS, directionLabel, prefersReducedMotion } from "./options";
import { SearchField } from "./SearchField";

function parseBound(text: string): number | null {
  if (text.trim() === "") return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

export function FilterBar({ state }: { state: TransactionsState }) {
  const { filters } = state;
  const [advancedOpen, setAdvancedOpen] = useState(state.advancedFilterCount > 0);
  const [minText, setMinText] = useState(filters.amountMin?.toString() ?? "");
  const [maxText, setMaxText] = useState(filters.amountMax?.toString() ?? "");
  const [fading, setFading] = useState<FilterKind | null>(null);

  // The fields follow the filters when a chip or another page changes them.
  useEffect(() => setMinText(filters.amountMin?.toString() ?? ""), [filters.amountMin]);
  useEffect(() => setMaxText(filters.amountMax?.toString() ?? ""), [filters.amountMax]);

  const applyAmounts = () =>
    fireOp("transactions/setFilters", { amountMin: parseBound(minText), amountMax: parseBound(maxText) });
  const min = parseBound(minText);
  const max = parseBound(maxText);
  const invalidRange = min !== null && max !== null && min > max;

  const removeChip = (key: FilterKind) => {
    if (prefersReducedMotion()) {
      fireOp("transactions/removeFilterChip", { key });
      return;
    }
    setFading(key);
    window.setTimeout(() => {
      setFading(null);
      fireOp("transactions/removeFilterChip", { key });
    }, 120);
  };

  const previous = () => {
    const last = state.filterHistory[state.filterHistory.length - 1];
    if (last && last.advancedCount > 0) setAdvancedOpen(true);
    fireOp("transactions/popFilterHistory", {});
  };
  const clearAll = () => {
    fireOp("transactions/resetFilters", {});
    fireOp("transactions/clearFilterHistory", {});
    setAdvancedOpen(false);
  };

  const amountField = "h-9 w-28 rounded-md border bg-neutral-900 px-2 text-sm text-neutral-100 outline-none";
  const amountBorder = invalidRange ? "border-rose-500" : "border-neutral-700 focus:border-emerald-500";

  return (
    <div className="mb-4 space-y-3">
      <div className="flex flex-wrap items-center gap-2">
        {features.TRANSACTION_SEARCH && <SearchField searchQuery={filters.searchQuery} />}
        <Select
          ariaLabel="Date range"
          options={PRESET_OPTIONS}
          value={filters.dateRangePreset as (typeof PRESET_OPTIONS)[number]["value"]}
          onChange={(value) => fireOp("transactions/setFilters", { dateRangePreset: value })}
        />
        <Select
          multiple
          searchable
          ariaLabel="Category"
          placeholder={filters.categoryIds.length > 0 ? `Category (${filters.categoryIds.length})` : "Category"}
          options={state.categories.map((c) => ({ value: c.id, label: c.name, color: c.color }))}
          value={filters.categoryIds}
          onChange={(ids) => fireOp("transactions/setFilters", { categoryIds: ids })}
        />
        <Button variant="outline" onClick={() => setAdvancedOpen(!advancedOpen)} aria-expanded={advancedOpen}>
          <SlidersHorizontal size={14} aria-hidden />
          More filters
          {state.advancedFilterCount > 0 && (
            <span className="rounded-full bg-emerald-600 px-1.5 text-xs text-white">{state.advancedFilterCount}</span>
          )}
        </Button>
      </div>

      {filters.dateRangePreset === "custom" && (
        <div className="flex items-center gap-2 text-sm text-neutral-400">
          <DatePicker
            ariaLabel="Start date"
            value={filters.customDateStart}
            max={filters.customDateEnd}
            clearable
            onChange={(value) => fireOp("transactions/setFilters", { customDateStart: value })}
          />
          <span>to</span>
          <DatePicker
            ariaLabel="End date"
            value={filters.customDateEnd}
            min={filters.customDateStart}
            clearable
            onChange={(value) => fireOp("transactions/setFilters", { customDateEnd: value })}
          />
        </div>
      )}

      {advancedOpen && (
        <div className="rounded-lg border border-neutral-800 bg-neutral-900 p-4" aria-label="Advanced filters" role="group">
          <div className="mb-3 text-xs font-medium uppercase tracking-wide text-neutral-500">Advanced filters</div>
          <div className="flex flex-wrap items-center gap-3">
            <Select
              ariaLabel="Account"
              options={[{ value: "", label: "All Accounts" }, ...state.distinctAccounts.map((a) => ({ value: a.key, label: a.key }))]}
              value={filters.account ?? ""}
              onChange={(value) => fireOp("transactions/setFilters", { account: value === "" ? null : value })}
            />
            <Select
              ariaLabel="Type"
              options={TYPE_OPTIONS}
              value={filters.typeFilter}
              onChange={(value) => fireOp("transactions/setFilters", { typeFilter: value })}
            />
            <div className="flex items-center gap-2 text-sm text-neutral-400">
              <input
                aria-label="Min"
                placeholder="Min"
                type="number"
                className={`${amountField} ${amountBorder}`}
                aria-invalid={invalidRange}
                value={minText}
                onChange={(e) => setMinText(e.target.value)}
                onBlur={applyAmounts}
                onKeyDown={(e) => e.key === "Enter" && applyAmounts()}
              />
              <span>to</span>
              <input
                aria-label="Max"
                placeholder="Max"
                type="number"
                className={`${amountField} ${amountBorder}`}
                aria-invalid={invalidRange}
                value={maxText}
                onChange={(e) => setMaxText(e.target.value)}
                onBlur={applyAmounts}
                onKeyDown={(e) => e.key === "Enter" && applyAmounts()}
              />
            </div>
            <Select
              multiple
              ariaLabel="Exclude"
              placeholder="Exclude"
              options={[{ value: "transfers", label: "Hide Transfers & CC Payments" }]}
              value={filters.excludeTransfers ? ["transfers"] : []}
              onChange={(values) => fireOp("transactions/setFilters", { excludeTransfers: values.includes("transfers") })}
            />
            <div className="flex items-center gap-1 text-sm text-neutral-400">
              <span>Sort by</span>
              <Select
                ariaLabel="Sort by"
                options={SORT_OPTIONS}
                value={filters.sortField}
                onChange={(value) => fireOp("transactions/setFilters", { sortField: value })}
              />
              <Button
                size="icon"
                variant="ghost"
                title={directionLabel(filters.sortDirection)}
                aria-label={`Sort ${directionLabel(filters.sortDirection)}`}
                onClick={() =>
                  fireOp("transactions/setFilters", { sortDirection: filters.sortDirection === "asc" ? "desc" : "asc" })
                }
              >
                {filters.sortDirection === "asc" ? <ArrowUp size={16} /> : <ArrowDown size={16} />}
              </Button>
            </div>
          </div>
        </div>
      )}

      {(state.isFilterActive || state.filterHistory.length > 0) && (
        <div className="flex flex-wrap items-center gap-2" aria-label="Active filters" role="group">
          {state.filterChips.map((chip) => (
            <span
              key={chip.key}
              className={`inline-flex items-center gap-1 rounded-full border border-neutral-700 bg-neutral-800 py-1 pl-3 pr-1 text-xs text-neutral-200 transition-opacity duration-[120ms] ${
                fading === chip.key ? "opacity-0" : "opacity-100"
              }`}
            >
              {chip.label}
              <button
                type="button"
                aria-label={`Remove filter ${chip.label}`}
                className="rounded-full p-0.5 text-neutral-400 hover:bg-neutral-700 hover:text-neutral-100"
                onClick={() => removeChip(chip.key)}
              >
                <X size={12} aria-hidden />
              </button>
            </span>
          ))}
          {state.filterHistory.length > 0 && (
            <Button size="sm" variant="ghost" onClick={previous}>
              Previous Filters
            </Button>
          )}
          {state.isFilterActive && (
            <button type="button" className="text-xs text-emerald-400 hover:underline" onClick={clearAll}>
              Clear Filters
            </button>
          )}
        </div>
      )}
    </div>
  );
}
