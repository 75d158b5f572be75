import { useId, type ReactNode } from "react";
import type { AccountSelection, Category, CorrectionPrompt } from "../../bridge";
import { Button } from "../../controls/Button";
import { Modal, Overlay } from "../../controls/Modal";
import { UseSimilarAccount } from "./AccountBox";
import { reviewOp } from "./reviewOps";
import { counted } from "./text";

// A question over the dimmed window: no title bar, the question is the name. Escape and a
// press outside answer it the cautious way (`onDismiss`).
function Question({
  children,
  footer,
  onDismiss,
}: {
  children: (titleId: string) => ReactNode;
  footer: ReactNode;
  onDismiss: () => void;
}) {
  const titleId = useId();
  return (
    <Overlay onClose={onDismiss} width="sm" aria-labelledby={titleId}>
      <div className="px-5 py-4">{children(titleId)}</div>
      <div className="flex justify-end gap-2 border-t border-neutral-800 px-5 py-3">{footer}</div>
    </Overlay>
  );
}

/** After a category change: should every row of this merchant take the category (and a rule be learned)? */
export function CorrectionQuestion({ prompt, categories }: { prompt: CorrectionPrompt; categories: Category[] }) {
  const category = categories.find((c) => c.id === prompt.newCategoryId);
  const answer = (applyToAll: boolean) => void reviewOp("review/answerCorrection", { applyToAll });
  return (
    <Question
      onDismiss={() => answer(false)}
      footer={
        <>
          <Button variant="ghost" onClick={() => answer(false)}>
            No
          </Button>
          <Button variant="primary" autoFocus onClick={() => answer(true)}>
            Yes
          </Button>
        </>
      }
    >
      {(titleId) => (
        <>
          <p id={titleId} className="text-sm text-neutral-200">
            Apply this category to all <strong className="text-neutral-50">{prompt.merchantDisplay}</strong> transactions?
          </p>
          {category && (
            <p className="mt-3 flex items-center gap-2 text-sm text-neutral-100">
              <span className="h-2.5 w-2.5 rounded-full" style={{ backgroundColor: category.color }} aria-hidden />
              {category.name}
            </p>
          )}
        </>
      )}
    </Question>
  );
}

/** Before saving into an account that does not exist yet. */
export function NewAccountConfirmation({
  selection,
  importableCount,
  newAccountLabel,
  onBack,
  onCreate,
}: {
  selection: AccountSelection;
  importableCount: number;
  newAccountLabel: string;
  onBack: () => void;
  onCreate: () => void;
}) {
  return (
    <Modal
      title="Create a new account?"
      width="md"
      onClose={onBack}
      footer={
        <>
          <Button variant="ghost" onClick={onBack}>
            Back
          </Button>
          <Button variant="primary" onClick={onCreate}>
            Create &amp; Import
          </Button>
        </>
      }
    >
      <div className="space-y-3 text-sm text-neutral-300">
        <p>
          {counted(importableCount, "transaction")} will be filed under a new account:{" "}
          <strong className="text-neutral-50">{newAccountLabel}</strong>.
        </p>
        <p>Pick an existing account instead if these came from a card you already track.</p>
        {selection.suggestedAccount && <UseSimilarAccount account={selection.suggestedAccount} onUse={onBack} />}
      </div>
    </Modal>
  );
}
