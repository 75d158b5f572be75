import { useEffect, useState } from "react";
import { Download, Plus, Receipt, SearchX } from "lucide-react";
import { callOp, describe, fireOp, logLine, useArea, type TransactionRow } from "../bridge";
import { Button } from "../controls/Button";
import { EmptyState } from "../controls/EmptyState";
import { Modal } from "../controls/Modal";
import { navigateTo } from "../shell/navigationActions";
import { PageSkeleton } from "../shell/PageSkeleton";
import { onShellAction } from "../shell/shellActions";
import { PageHeader } from "./PageHeader";
import { BottomBars } from "./transactions/BottomBars";
import { FilterBar } from "./transactions/FilterBar";
import { Pager } from "./transactions/Pager";
import { SpendingByCategory, SummaryCards } from "./transactions/SummaryCards";
import { TransactionDialog } from "./transactions/TransactionDialog";
import { TransactionList } from "./transactions/TransactionList";

export default function TransactionsPage() {
  const state = useArea("transactions");
  const [confirming, setConfirming] = useState<TransactionRow | null>(null);

  useEffect(() => {
    fireOp("transactions/loadTransactionsData", {});
  }, []);

  useEffect(
    () =>
      onShellAction("addTransaction", () => {
        fireOp("transactions/openAddDialog", {});
        return true;
      }),
    [],
  );

  const openAdd = () => fireOp("transactions/openAddDialog", {});
  const exportCsv = () =>
    callOp("transactions/exportTransactionsCsv", {}).catch((error: unknown) =>
      logLine(`[Transactions] export failed: ${describe(error)}`),
    );
  const confirmDelete = () => {
    if (!confirming) return;
    const fromDialog = state.addModalOpen && state.editingTransaction?.id === confirming.id;
    if (fromDialog) fireOp("transactions/closeDialog", {});
    fireOp("transactions/deleteTransactionWithUndo", { id: confirming.id });
    setConfirming(null);
  };
  const pickCategory = (categoryId: string) => {
    fireOp("transactions/pushFilterHistory", {});
    fireOp("transactions/setFilters", { categoryIds: [categoryId] });
  };

  if (state.isLoading || !state.hasLoaded) return <PageSkeleton page="transactions" />;

  const dialog = state.addModalOpen && (
    <TransactionDialog
      key={state.editingTransaction?.id ?? "new"}
      state={state}
      editing={state.editingTransaction}
      onDelete={setConfirming}
    />
  );
  const confirmation = confirming && (
    <Modal
      title="Delete transaction"
      width="sm"
      onClose={() => setConfirming(null)}
      footer={
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={() => setConfirming(null)}>
            Cancel
          </Button>
          <Button variant="danger" onClick={confirmDelete}>
            Delete
          </Button>
        </div>
      }
    >
      <p className="text-sm text-neutral-300">Are you sure you want to delete this transaction?</p>
    </Modal>
  );

  if (state.totalCount === 0 && !state.pendingDelete) {
    return (
      <section aria-labelledby="page-title">
        <PageHeader title="Transactions" />
        <EmptyState
          variant="page"
          icon={Receipt}
          title="No transactions yet"
          subtitle="Import your first statement to see your transactions."
          action={{ label: "Go to Import", onClick: () => navigateTo("import") }}
          secondaryAction={{ label: "Add a transaction manually", onClick: openAdd }}
        />
        {dialog}
      </section>
    );
  }

  return (
    <section aria-labelledby="page-title" className="pb-24">
      <PageHeader title="Transactions">
        <Button variant="outline" onClick={() => void exportCsv()}>
          <Download size={16} aria-hidden />
          Export CSV
        </Button>
        <Button variant="primary" onClick={openAdd}>
          <Plus size={16} aria-hidden />
          Add Transaction
        </Button>
      </PageHeader>
      <FilterBar state={state} />
      <SummaryCards summary={state.summary} />
      {state.spendingByCategory.length > 0 && (
        <SpendingByCategory entries={state.spendingByCategory} onPick={pickCategory} />
      )}
      {state.filteredCount === 0 ? (
        <EmptyState
          variant="inline"
          icon={SearchX}
          title="No transactions match your filters"
          action={{ label: "Clear Filters", onClick: () => fireOp("transactions/resetFilters", {}) }}
        />
      ) : (
        <TransactionList
          state={state}
          onEdit={(row) => fireOp("transactions/openEditDialog", { id: row.id })}
          onDelete={setConfirming}
        />
      )}
      <Pager state={state} />
      <BottomBars state={state} />
      {dialog}
      {confirmation}
    </section>
  );
}
