import { useState } from "react";
import type { CategoryGroup, CategoryWithCount } from "../../bridge";
import { Button } from "../../controls/Button";
import { cx } from "../../controls/cx";
import { Modal } from "../../controls/Modal";
import { runCategoryOp } from "./actions";
import { groupError } from "./logic";

export function GroupDialog({
  editing,
  groups,
  categories,
  onClose,
}: {
  editing: CategoryGroup | null;
  groups: readonly CategoryGroup[];
  categories: readonly CategoryWithCount[];
  onClose: () => void;
}) {
  const [name, setName] = useState(editing?.name ?? "");
  const [members, setMembers] = useState<string[]>(editing?.categoryIds ?? []);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const toggle = (id: string) => {
    setMembers((current) => (current.includes(id) ? current.filter((m) => m !== id) : [...current, id]));
    setError(null);
  };

  const save = async () => {
    const problem = groupError(name, members, groups, editing?.id ?? null);
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    const trimmed = name.trim();
    if (editing) await runCategoryOp("category/updateCategoryGroup", { id: editing.id, name: trimmed, categoryIds: members });
    else await runCategoryOp("category/createCategoryGroup", { name: trimmed, categoryIds: members });
    onClose();
  };

  return (
    <Modal
      title={editing ? "Edit Category Group" : "Add Category Group"}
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
          <span className="text-sm font-medium text-neutral-300">Group Name</span>
          <input
            className="h-10 w-full rounded-lg border border-neutral-800 bg-neutral-950 px-3 text-sm text-neutral-100 placeholder:text-neutral-500 focus:border-emerald-600 focus:outline-none"
            placeholder="e.g. Food & Drink"
            value={name}
            autoFocus
            onChange={(event) => {
              setName(event.target.value);
              setError(null);
            }}
          />
        </label>
        <div className="space-y-1.5">
          <span className="block text-sm font-medium text-neutral-300">Categories</span>
          <div className="max-h-64 space-y-0.5 overflow-y-auto rounded-lg border border-neutral-800 p-1">
            {categories.map((c) => {
              const chosen = members.includes(c.id);
              return (
                <button
                  key={c.id}
                  type="button"
                  role="checkbox"
                  aria-checked={chosen}
                  onClick={() => toggle(c.id)}
                  className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm text-neutral-200 hover:bg-neutral-800"
                >
                  <span
                    className={cx(
                      "flex h-4 w-4 items-center justify-center rounded border text-[10px]",
                      chosen ? "border-emerald-500 bg-emerald-600 text-white" : "border-neutral-600",
                    )}
                    aria-hidden
                  >
                    {chosen ? "✓" : ""}
                  </span>
                  <span className="h-2.5 w-2.5 rounded-full" style={{ backgroundColor: c.color }} aria-hidden />
                  {c.name}
                </button>
              );
            })}
          </div>
        </div>
        {error && <p role="alert" className="text-sm text-red-400">{error}</p>}
      </div>
    </Modal>
  );
}
