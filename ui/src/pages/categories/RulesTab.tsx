import { useEffect, useMemo, useState } from "react";
import { Pencil, Plus, Search, Trash2 } from "lucide-react";
import { useArea, type CategoryWithCount, type MerchantRule, type RecurringOverride } from "../../bridge";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { Select } from "../../controls/Select";
import { runCategoryOp } from "./actions";
import { formatRuleDate, RECURRING_LABELS, recurringLabel, visibleRules } from "./logic";

const UNKNOWN_CATEGORY_COLOR = "#BDBDBD";
const ALL = "__all__";

type Dialog = { kind: "edit"; rule: MerchantRule | null } | { kind: "delete"; rule: MerchantRule };

export function RulesTab() {
  const { merchantRules, categories } = useArea("category");
  const [search, setSearch] = useState("");
  const [categoryFilter, setCategoryFilter] = useState<string | null>(null);
  const [dialog, setDialog] = useState<Dialog | null>(null);

  useEffect(() => {
    void runCategoryOp("category/fetchMerchantRules", {});
    // The dialogs and the filter need the categories too when this tab opens first.
    void runCategoryOp("category/fetchCategories", {});
  }, []);

  const byId = useMemo(() => new Map(categories.map((c) => [c.id, c])), [categories]);
  const shown = visibleRules(merchantRules, search, categoryFilter);
  const filterOptions = [
    { value: ALL, label: "All Categories" },
    ...categories.map((c) => ({ value: c.id, label: c.name, color: c.color })),
  ];

  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center gap-2">
        <div className="relative min-w-56 flex-1">
          <Search className="pointer-events-none absolute top-1/2 left-3 h-4 w-4 -translate-y-1/2 text-neutral-500" aria-hidden />
          <input
            className="h-10 w-full rounded-lg border border-neutral-800 bg-neutral-900 pr-3 pl-9 text-sm text-neutral-100 placeholder:text-neutral-500 focus:border-emerald-600 focus:outline-none"
            placeholder="Search rules..."
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
        </div>
        <Select
          options={filterOptions}
          value={categoryFilter ?? ALL}
          onChange={(value) => setCategoryFilter(value === ALL ? null : value)}
          ariaLabel="Filter by category"
          searchable
        />
        <Button variant="primary" onClick={() => setDialog({ kind: "edit", rule: null })}>
          <Plus className="h-4 w-4" aria-hidden />
          Add Rule
        </Button>
      </div>

      {shown.length === 0 ? (
        <p className="py-12 text-center text-sm text-neutral-400">No merchant rules yet.</p>
      ) : (
        <div className="overflow-x-auto rounded-xl border border-neutral-800">
          <table className="w-full text-left text-sm">
            <thead className="bg-neutral-900 text-xs tracking-wide text-neutral-400 uppercase">
              <tr>
                <th className="px-4 py-3 font-medium">Merchant Pattern</th>
                <th className="px-4 py-3 font-medium">Assigned Category</th>
                <th className="px-4 py-3 font-medium">Recurring</th>
                <th className="px-4 py-3 font-medium">Source</th>
                <th className="px-4 py-3 font-medium">Created</th>
                <th className="px-4 py-3" aria-label="Actions" />
              </tr>
            </thead>
            <tbody className="divide-y divide-neutral-800">
              {shown.map((rule) => {
                const category = byId.get(rule.categoryId);
                return (
                  <tr key={rule.id} className="text-neutral-200" data-testid="rule-row">
                    <td className="px-4 py-3 font-mono text-xs">{rule.pattern}</td>
                    <td className="px-4 py-3">
                      <span className="inline-flex items-center gap-2">
                        <span className="h-2.5 w-2.5 rounded-full" style={{ backgroundColor: category?.color ?? UNKNOWN_CATEGORY_COLOR }} aria-hidden />
                        {category?.name ?? rule.categoryId}
                      </span>
                    </td>
                    <td className="px-4 py-3 text-neutral-300">{recurringLabel(rule.recurringOverride)}</td>
                    <td className="px-4 py-3 text-neutral-300">{rule.isAutoLearned ? "Auto-learned" : "Manual"}</td>
                    <td className="px-4 py-3 text-neutral-400">{formatRuleDate(rule.createdAt)}</td>
                    <td className="px-4 py-2">
                      <div className="flex justify-end gap-1">
                        <Button variant="ghost" size="icon" aria-label={`Edit rule ${rule.pattern}`} title="Edit" onClick={() => setDialog({ kind: "edit", rule })}>
                          <Pencil className="h-4 w-4" aria-hidden />
                        </Button>
                        <Button variant="ghost" size="icon" aria-label={`Delete rule ${rule.pattern}`} title="Delete" onClick={() => setDialog({ kind: "delete", rule })}>
                          <Trash2 className="h-4 w-4" aria-hidden />
                        </Button>
                      </div>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}

      {dialog?.kind === "edit" && <RuleDialog rule={dialog.rule} categories={categories} onClose={() => setDialog(null)} />}
      {dialog?.kind === "delete" && <DeleteRuleDialog rule={dialog.rule} onClose={() => setDialog(null)} />}
    </div>
  );
}

const OVERRIDE_VALUES: Record<string, RecurringOverride | null> = { auto: null, always: 1, never: 2 };
const overrideKey = (value: RecurringOverride | null) => (value === 1 ? "always" : value === 2 ? "never" : "auto");

function RuleDialog({ rule, categories, onClose }: { rule: MerchantRule | null; categories: readonly CategoryWithCount[]; onClose: () => void }) {
  const [pattern, setPattern] = useState(rule?.pattern ?? "");
  const [categoryId, setCategoryId] = useState<string | null>(rule?.categoryId ?? categories[0]?.id ?? null);
  const [override, setOverride] = useState<RecurringOverride | null>(rule?.recurringOverride ?? null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const save = async () => {
    const trimmed = pattern.trim();
    if (!trimmed) {
      setError("Pattern is required.");
      return;
    }
    if (!categoryId) return;
    setBusy(true);
    if (rule) await runCategoryOp("category/updateMerchantRule", { id: rule.id, pattern: trimmed, categoryId, recurringOverride: override });
    else await runCategoryOp("category/createMerchantRule", { pattern: trimmed, categoryId, recurringOverride: override });
    onClose();
  };

  return (
    <Modal
      title={rule ? "Edit Merchant Rule" : "Add Merchant Rule"}
      onClose={onClose}
      onSubmit={() => void save()}
      footer={
        <>
          <Button variant="outline" onClick={onClose}>Cancel</Button>
          <Button type="submit" variant="primary" disabled={busy}>Save</Button>
        </>
      }
    >
      <div className="space-y-4">
        <label className="block space-y-1.5">
          <span className="text-sm font-medium text-neutral-300">Merchant Pattern</span>
          <input
            className="h-10 w-full rounded-lg border border-neutral-800 bg-neutral-950 px-3 text-sm text-neutral-100 placeholder:text-neutral-500 focus:border-emerald-600 focus:outline-none"
            placeholder="e.g. STARBUCKS"
            value={pattern}
            autoFocus
            onChange={(event) => {
              setPattern(event.target.value);
              setError(null);
            }}
          />
          {error && <p role="alert" className="text-xs text-red-400">{error}</p>}
        </label>
        <div className="space-y-1.5">
          <span className="block text-sm font-medium text-neutral-300">Category</span>
          <Select
            options={categories.map((c) => ({ value: c.id, label: c.name, color: c.color }))}
            value={categoryId}
            onChange={setCategoryId}
            searchable
            ariaLabel="Rule category"
            className="w-full"
          />
        </div>
        <div className="space-y-1.5">
          <span className="block text-sm font-medium text-neutral-300">Recurring Override</span>
          <Select
            options={RECURRING_LABELS.map(([value, label]) => ({ value: overrideKey(value), label }))}
            value={overrideKey(override)}
            onChange={(key) => setOverride(OVERRIDE_VALUES[key] ?? null)}
            ariaLabel="Recurring override"
            className="w-full"
          />
        </div>
      </div>
    </Modal>
  );
}

function DeleteRuleDialog({ rule, onClose }: { rule: MerchantRule; onClose: () => void }) {
  const [busy, setBusy] = useState(false);
  const remove = async () => {
    setBusy(true);
    await runCategoryOp("category/deleteMerchantRule", { id: rule.id });
    onClose();
  };
  return (
    <Modal
      title="Delete Merchant Rule"
      onClose={onClose}
      width="sm"
      footer={
        <>
          <Button variant="outline" onClick={onClose}>Cancel</Button>
          <Button variant="danger" disabled={busy} onClick={() => void remove()}>Delete</Button>
        </>
      }
    >
      <p className="mb-2 font-mono text-sm text-neutral-100">{rule.pattern}</p>
      <p className="text-sm text-neutral-300">
        This will permanently remove this merchant rule. Future transactions will no longer be auto-categorized by this pattern.
      </p>
    </Modal>
  );
}
