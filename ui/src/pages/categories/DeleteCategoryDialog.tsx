import { useState } from "react";
import type { CategoryWithCount } from "../../bridge";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { Select } from "../../controls/Select";
import { runCategoryOp } from "./actions";

export function DeleteCategoryDialog({
  category,
  categories,
  onClose,
}: {
  category: CategoryWithCount;
  categories: readonly CategoryWithCount[];
  onClose: () => void;
}) {
  const [choice, setChoice] = useState<"uncategorized" | "other">("uncategorized");
  const [target, setTarget] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  if (category.isDefault) {
    return (
      <Modal title="Delete Category" onClose={onClose} width="sm" footer={<Button variant="outline" onClick={onClose}>Cancel</Button>}>
        <p className="text-sm text-neutral-300">Default categories cannot be deleted.</p>
      </Modal>
    );
  }

  const reassignTo = choice === "uncategorized" ? "uncategorized" : target;
  const remove = async () => {
    if (!reassignTo) return;
    setBusy(true);
    await runCategoryOp("category/deleteCategory", { categoryId: category.id, reassignTo });
    onClose();
  };

  const others = categories
    .filter((c) => c.id !== category.id)
    .map((c) => ({ value: c.id, label: c.name, color: c.color }));

  return (
    <Modal
      title="Delete Category"
      onClose={onClose}
      footer={
        <>
          <Button variant="outline" onClick={onClose}>Cancel</Button>
          <Button variant="danger" disabled={!reassignTo || busy} onClick={() => void remove()}>Delete</Button>
        </>
      }
    >
      <div className="space-y-4 text-sm text-neutral-300">
        <p>
          <span className="font-medium text-neutral-100">{category.name}</span>
          {" — "}
          {`${category.transactionCount} transactions`}
        </p>
        <p>What should happen to its transactions?</p>
        <div className="space-y-2">
          <label className="flex items-center gap-2">
            <input type="radio" name="reassign" className="accent-emerald-500" checked={choice === "uncategorized"} onChange={() => setChoice("uncategorized")} />
            Move to Uncategorized
          </label>
          <label className="flex items-center gap-2">
            <input type="radio" name="reassign" className="accent-emerald-500" checked={choice === "other"} onChange={() => setChoice("other")} />
            Move to another category
          </label>
        </div>
        {choice === "other" && (
          <Select
            options={others}
            value={target}
            onChange={setTarget}
            searchable
            placeholder="Select a target category"
            ariaLabel="Target category"
            className="w-full"
          />
        )}
      </div>
    </Modal>
  );
}
