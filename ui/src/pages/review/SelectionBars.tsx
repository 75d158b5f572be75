import { Trash2 } from "lucide-react";
import type { ReviewState } from "../../bridge";
import { Button } from "../../controls/Button";
import { Select } from "../../controls/Select";
import { reviewOp } from "./reviewOps";

/** Shortcuts to select the rows that usually need a look. */
export function QuickSelect({ review }: { review: ReviewState }) {
  if (!review.hasDuplicates && !review.hasLowConfidence && !review.hasPayments) return null;
  return (
    <div className="flex flex-wrap items-center gap-2">
      <span className="text-xs text-neutral-500">Quick select:</span>
      {review.hasDuplicates && (
        <Button size="sm" variant="outline" onClick={() => void reviewOp("review/selectNonDuplicates", {})}>
          Select non-duplicates
        </Button>
      )}
      {review.hasLowConfidence && (
        <Button size="sm" variant="outline" onClick={() => void reviewOp("review/selectLowConfidence", {})}>
          Select low confidence
        </Button>
      )}
      {review.hasPayments && (
        <>
          <Button size="sm" variant="outline" onClick={() => void reviewOp("review/selectByPaymentType", { payments: false })}>
            Select non-payments
          </Button>
          <Button size="sm" variant="outline" onClick={() => void reviewOp("review/selectByPaymentType", { payments: true })}>
            Select payments
          </Button>
        </>
      )}
    </div>
  );
}

/** What can be done with all selected rows at once. */
export function BulkBar({ review }: { review: ReviewState }) {
  if (review.selectedCount === 0) return null;
  return (
    <div
      role="toolbar"
      aria-label="Selected transactions"
      className="flex flex-wrap items-center gap-3 rounded-xl border border-emerald-600/30 bg-emerald-500/5 px-4 py-2"
    >
      <span className="text-sm font-medium text-emerald-300">{review.selectedCount} selected</span>
      <Select
        searchable
        size="sm"
        ariaLabel="Re-categorize"
        placeholder="Re-categorize"
        className="min-w-48"
        options={review.categories.map((c) => ({ value: c.id, label: c.name, color: c.color }))}
        value={null}
        onChange={(categoryId) => void reviewOp("review/bulkUpdateCategory", { categoryId })}
      />
      <Button size="sm" variant="dangerOutline" onClick={() => void reviewOp("review/removeSelectedTransactions", {})}>
        <Trash2 className="h-3.5 w-3.5" aria-hidden />
        Delete selected
      </Button>
      <Button size="sm" variant="outline" onClick={() => void reviewOp("review/bulkSetReimbursed", {})}>
        Mark reimbursed
      </Button>
    </div>
  );
}
