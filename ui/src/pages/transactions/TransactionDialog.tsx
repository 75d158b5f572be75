import { useState } from "react";
import { callOp, describe, fireOp, logLine, type TransactionRow, type TransactionsState } from "../../bridge";
import { Button } from "../../controls/Button";
import { DatePicker } from "../../controls/DatePicker";
import { Modal } from "../../controls/Modal";
import { SegmentedControl } from "../../controls/SegmentedControl";
import { Select } from "../../controls/Select";

type Kind = "expense" | "income";

function todayIso(): string {
  const now = new Date();
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

const input =
  "h-10 w-full rounded-md border border-neutral-700 bg-neutral-950 px-3 text-sm text-neutral-100 outline-none focus:border-emerald-500";

export function TransactionDialog({
  state,
  editing,
  onDelete,
}: {
  state: TransactionsState;
  editing: TransactionRow | null;
  onDelete: (row: TransactionRow) => void;
}) {
  const [kind, setKind] = useState<Kind>(editing && editing.amount >= 0 ? "income" : "expense");
  const [merchant, setMerchant] = useState(editing?.merchant ?? "");
  const [amount, setAmount] = useState(editing ? String(Math.abs(editing.amount)) : "");
  const [date, setDate] = useState<string | null>(editing?.date ?? todayIso());
  const [category, setCategory] = useState(editing?.category ?? state.categories[0]?.id ?? "uncategorized");
  const [description, setDescription] = useState(editing?.description ?? "");
  const [notes, setNotes] = useState(editing?.notes ?? "");
  const [reimbursed, setReimbursed] = useState(editing && editing.reimbursedAmount > 0 ? String(editing.reimbursedAmount) : "");
  const [excluded, setExcluded] = useState(editing?.isExcluded ?? false);

  const close = () => fireOp("transactions/closeDialog", {});
  const amountNumber = Number(amount);
  const reimbursedNumber = reimbursed.trim() === "" ? 0 : Number(reimbursed);
  const overReimbursed = kind === "expense" && reimbursed.trim() !== "" && reimbursedNumber > amountNumber;

  const save = async () => {
    const trimmed = merchant.trim();
    if (trimmed === "" || !date || amount.trim() === "" || !Number.isFinite(amountNumber) || amountNumber === 0) return;
    const signed = kind === "expense" ? -Math.abs(amountNumber) : Math.abs(amountNumber);
    const reimbursedAmount = kind === "expense" && Number.isFinite(reimbursedNumber) ? reimbursedNumber : 0;
    try {
      if (editing) {
        await callOp("transactions/updateTransaction", {
          id: editing.id,
          changes: {
            date,
            merchant: trimmed,
            description,
            amount: signed,
            category,
            notes,
            reimbursedAmount,
            isExcluded: excluded,
          },
        });
      } else {
        await callOp("transactions/addManualTransaction", {
          date,
          merchant: trimmed,
          description,
          amount: signed,
          category,
          notes,
          reimbursedAmount,
        });
      }
    } catch (error) {
      // The core has logged it and shown the toast; the dialog stays open for another try.
      logLine(`[Transactions] save failed: ${describe(error)}`);
    }
  };

  const footer = (
    <div className="flex w-full items-center justify-between gap-2">
      <div>
        {editing && (
          <Button variant="dangerOutline" onClick={() => onDelete(editing)}>
            Delete
          </Button>
        )}
      </div>
      <div className="flex gap-2">
        <Button variant="ghost" onClick={close}>
          Cancel
        </Button>
        <Button type="submit" variant="primary">
          {editing ? "Save Changes" : "Save"}
        </Button>
      </div>
    </div>
  );

  return (
    <Modal title={editing ? "Edit Transaction" : "Add Transaction"} onClose={close} footer={footer} onSubmit={() => void save()}>
      <div className="space-y-4">
        <SegmentedControl
          label="Transaction type"
          fullWidth
          options={[
            { value: "expense", label: "Expense" },
            { value: "income", label: "Income" },
          ]}
          value={kind}
          onChange={(value) => {
            setKind(value);
            if (value === "income") setReimbursed("");
          }}
        />
        <label className="block text-sm text-neutral-300">
          Merchant
          <input
            className={`${input} mt-1`}
            required
            placeholder="e.g. Starbucks"
            list="transaction-merchants"
            value={merchant}
            onChange={(e) => setMerchant(e.target.value)}
          />
          <datalist id="transaction-merchants">
            {state.distinctMerchants.map((m) => (
              <option key={m} value={m} />
            ))}
          </datalist>
        </label>
        <div className="grid grid-cols-2 gap-3">
          <label className="block text-sm text-neutral-300">
            Amount
            <span className="relative mt-1 block">
              <span className="pointer-events-none absolute left-3 top-1/2 -translate-y-1/2 text-neutral-500">$</span>
              <input
                className={`${input} pl-7`}
                type="number"
                step="0.01"
                required
                placeholder="0.00"
                value={amount}
                onChange={(e) => setAmount(e.target.value)}
              />
            </span>
          </label>
          <div className="text-sm text-neutral-300">
            Date
            <div className="mt-1">
              <DatePicker ariaLabel="Date" value={date} onChange={setDate} />
            </div>
          </div>
        </div>
        <div className="text-sm text-neutral-300">
          Category
          <div className="mt-1">
            <Select
              searchable
              ariaLabel="Category"
              options={state.categories.map((c) => ({ value: c.id, label: c.name, color: c.color }))}
              value={category}
              onChange={setCategory}
            />
          </div>
        </div>
        <label className="block text-sm text-neutral-300">
          Description
          <input className={`${input} mt-1`} value={description} onChange={(e) => setDescription(e.target.value)} />
        </label>
        <label className="block text-sm text-neutral-300">
          Notes (Optional)
          <textarea
            rows={3}
            className={`${input} mt-1 h-auto py-2`}
            placeholder="Add some details..."
            value={notes}
            onChange={(e) => setNotes(e.target.value)}
          />
        </label>
        {kind === "expense" && (
          <div className="text-sm text-neutral-300">
            <label className="block">
              Reimbursed Amount
              <span className="relative mt-1 block">
                <span className="pointer-events-none absolute left-3 top-1/2 -translate-y-1/2 text-neutral-500">$</span>
                <input
                  className={`${input} pl-7`}
                  type="number"
                  min={0}
                  step="0.01"
                  value={reimbursed}
                  onChange={(e) => setReimbursed(e.target.value)}
                />
              </span>
            </label>
            <button
              type="button"
              className="mt-1 text-xs text-emerald-400 hover:underline"
              onClick={() => {
                if (amount.trim() !== "" && Number.isFinite(amountNumber) && amountNumber > 0) setReimbursed(amount);
              }}
            >
              Reimburse full amount
            </button>
            {overReimbursed && <p className="mt-1 text-xs text-amber-400">Reimbursed amount cannot exceed the expense amount</p>}
          </div>
        )}
        {editing && (
          <label className="flex items-center gap-2 text-sm text-neutral-300">
            <input type="checkbox" checked={excluded} onChange={(e) => setExcluded(e.target.checked)} />
            Exclude from calculations
          </label>
        )}
      </div>
    </Modal>
  );
}
