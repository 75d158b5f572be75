import { useState } from "react";
import type { CategoryWithCount } from "../../bridge";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { Select } from "../../controls/Select";
import { runCategoryOp } from "./actions";
import { mergeError } from "./logic";

export function MergeDialog({ categories, onClose }: { categories: readonly CategoryWithCount[]; onClose: () => void }) {
  const [source, setSource] = useState<string | null>(null);
  const [target, setTarget] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const message = mergeError(source, target, categories);
  const options = categories.map((c) => ({ value: c.id, label: c.name, color: c.color }));

  const merge = async () => {
    if (!source || !target || message) return;
    setBusy(true);
    await runCategoryOp("category/mergeCategories", { sourceId: source, targetId: target });
    onClose();
  };

  return (
    <Modal
      title="Merge Categories"
      onClose={onClose}
      footer={
        <>
          <Button variant="outline" onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={!source || !target || message !== null || busy} onClick={() => void merge()}>
            Merge
          </Button>
        </>
      }
    >
      <div className="space-y-4">
        <div className="space-y-1.5">
          <span className="block text-sm font-medium text-neutral-300">Source (will be deleted)</span>
          <Select options={options} value={source} onChange={setSource} searchable placeholder="—" ariaLabel="Source category" className="w-full" />
        </div>
        <div className="space-y-1.5">
          <span className="block text-sm font-medium text-neutral-300">Target (will receive transactions)</span>
          <Select options={options} value={target} onChange={setTarget} searchable placeholder="—" ariaLabel="Target category" className="w-full" />
        </div>
        {message && <p role="alert" className="text-sm text-red-400">{message}</p>}
      </div>
    </Modal>
  );
}
