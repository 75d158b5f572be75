import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { CircleCheck, LoaderCircle } from "lucide-react";
import { useArea, type SaveProgress } from "../../bridge";
import { Button } from "../../controls/Button";
import { onShellAction } from "../../shell/shellActions";
import { PageHeader } from "../PageHeader";
import { AccountBox } from "./AccountBox";
import { BalanceCheckBanner } from "./BalanceCheckBanner";
import { CorrectionQuestion, NewAccountConfirmation } from "./ReviewDialogs";
import { reviewOp } from "./reviewOps";
import { ReviewTable } from "./ReviewTable";
import { BulkBar, QuickSelect } from "./SelectionBars";
import { StatementCurrencyField } from "./StatementCurrencyField";
import { StatementSummary } from "./StatementSummary";

const PROGRESS_LABELS: Record<SaveProgress, string> = {
  saving_transactions: "Importing transactions…",
  checking_budgets: "Checking budget alerts…",
  detecting_anomalies: "Running anomaly detection…",
  finalizing: "Finalizing…",
};

function Centered({ children }: { children: ReactNode }) {
  return <div className="flex min-h-[50vh] flex-col items-center justify-center gap-3 text-center">{children}</div>;
}

/** The review of one or more parsed statements; it takes the Import page's place while open. */
export function ReviewScreen() {
  const review = useArea("review");
  const accountNames = useArea("import").accountNames;
  const currency = useArea("settings").baseCurrency;
  const [confirmingNewAccount, setConfirmingNewAccount] = useState(false);
  const top = useRef<HTMLElement>(null);

  // The review takes the Import page's place: it starts at its own top, not where the list was.
  useLayoutEffect(() => {
    top.current?.closest("main")?.scrollTo({ top: 0 });
  }, [review.startedAt]);

  // Escape and the back shortcut close the innermost question first, then leave the review.
  const layers = useRef({ confirmingNewAccount, review });
  layers.current = { confirmingNewAccount, review };
  useEffect(() => {
    const leave = () => {
      const { confirmingNewAccount: confirming, review: current } = layers.current;
      if (current.saveStatus === "saving" || current.saveStatus === "success") return true;
      if (confirming) setConfirmingNewAccount(false);
      else if (current.correctionPrompt) void reviewOp("review/answerCorrection", { applyToAll: false });
      else void reviewOp("review/leaveReview", {});
      return true;
    };
    const offBack = onShellAction("goBack", leave);
    const offEscape = onShellAction("closeModal", leave);
    return () => {
      offBack();
      offEscape();
    };
  }, []);

  if (review.saveStatus === "saving") {
    return (
      <Centered>
        <LoaderCircle className="h-10 w-10 animate-spin text-emerald-400" aria-hidden />
        <p role="status" className="text-sm text-neutral-300">
          {review.saveProgress ? PROGRESS_LABELS[review.saveProgress] : "Saving…"}
        </p>
      </Centered>
    );
  }
  if (review.saveStatus === "success" && review.successSummary) {
    const { count, statementCount } = review.successSummary;
    return (
      <Centered>
        <CircleCheck className="h-12 w-12 text-emerald-400" aria-hidden />
        <p role="status" className="text-xl font-semibold text-neutral-50">
          Imported {count}
        </p>
        {statementCount > 1 && <p className="text-sm text-neutral-400">from {statementCount} statements</p>}
      </Centered>
    );
  }

  const rows = review.transactions;
  const selection = review.accountSelection;
  const saveDisabled = review.importableCount === 0;
  const save = () => {
    if (saveDisabled) return;
    if (selection?.mode === "new") setConfirmingNewAccount(true);
    else void reviewOp("review/saveImport", {});
  };

  return (
    <section ref={top} aria-labelledby="page-title" className="space-y-5">
      <PageHeader title="Review Imported Transactions">
        {review.queueLabel && <span className="text-sm text-neutral-400">{review.queueLabel}</span>}
      </PageHeader>
      <BalanceCheckBanner checks={review.balanceChecks} statements={review.statements} />
      {selection && (
        <AccountBox
          key={selection.mode}
          selection={selection}
          newAccountLabel={review.newAccountLabel ?? ""}
          accountNames={accountNames}
        >
          <StatementCurrencyField
            statements={review.statements}
            baseCurrency={review.baseCurrency}
            converting={review.converting}
          />
        </AccountBox>
      )}
      {review.statements.length > 0 && (
        <StatementSummary statements={review.statements} rowCount={rows.length} currency={currency} />
      )}
      <QuickSelect review={review} />
      <BulkBar review={review} />
      {rows.length === 0 ? (
        <p className="rounded-xl border border-dashed border-neutral-800 px-4 py-10 text-center text-sm text-neutral-500">
          No transactions to import
        </p>
      ) : (
        <ReviewTable rows={rows} categories={review.categories} currency={currency} />
      )}
      {review.saveStatus === "error" && (
        <p role="alert" className="rounded-lg border border-red-500/40 bg-red-500/10 px-4 py-3 text-sm text-red-300">
          Failed to save import. Please try again.
        </p>
      )}
      <div
        role="region"
        aria-label="Import actions"
        className="sticky bottom-0 z-10 -mx-4 flex flex-wrap items-center justify-end gap-3 border-t border-neutral-800 bg-neutral-950/95 px-4 py-3 backdrop-blur lg:-mx-8 lg:px-8"
      >
        <span data-testid="selection-summary" aria-live="polite" className="mr-auto text-sm text-neutral-300">
          {rows.length > 0 && review.selectedCount === 0 ? (
            "Select transactions to import"
          ) : (
            <>
              <strong className="font-semibold text-neutral-100">{review.selectedCount}</strong> selected ·{" "}
              <span className="tabular-nums">{review.selectedTotalText}</span>
            </>
          )}
        </span>
        <Button variant="ghost" onClick={() => void reviewOp("review/cancelImport", {})}>
          Cancel
        </Button>
        <Button variant="primary" disabled={saveDisabled} onClick={save}>
          Save &amp; Import
        </Button>
      </div>
      {review.correctionPrompt && <CorrectionQuestion prompt={review.correctionPrompt} categories={review.categories} />}
      {confirmingNewAccount && selection && (
        <NewAccountConfirmation
          selection={selection}
          importableCount={review.importableCount}
          newAccountLabel={review.newAccountLabel ?? ""}
          onBack={() => setConfirmingNewAccount(false)}
          onCreate={() => {
            setConfirmingNewAccount(false);
            void reviewOp("review/saveImport", {});
          }}
        />
      )}
    </section>
  );
}
