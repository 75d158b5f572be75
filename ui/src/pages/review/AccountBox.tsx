import { useState, type ReactNode } from "react";
import type { AccountSelection, ExistingAccount } from "../../bridge";
import { Button } from "../../controls/Button";
import { cx } from "../../controls/cx";
import { Select } from "../../controls/Select";
import { reviewOp } from "./reviewOps";
import { lastFourDigits } from "./text";

const NEW_ACCOUNT = "__new_account__";

/** "My card (Bank •••1234)" when the account has a custom name, else its key. */
function accountOptionLabel(account: ExistingAccount, accountNames: Record<string, string>): string {
  const custom = accountNames[account.accountKey];
  return custom ? `${custom} (${account.accountKey})` : account.accountKey;
}

export function UseSimilarAccount({ account, onUse }: { account: ExistingAccount; onUse?: () => void }) {
  return (
    <div className="flex flex-wrap items-center gap-2 text-sm text-neutral-300">
      <span>Similar existing account:</span>
      <span className="font-medium text-neutral-100">{account.accountKey}</span>
      <Button
        size="sm"
        variant="outline"
        onClick={() => {
          void reviewOp("review/selectExistingAccount", { accountKey: account.accountKey });
          onUse?.();
        }}
      >
        Use {account.accountKey} instead
      </Button>
    </div>
  );
}

function NewAccountFields({ selection, label }: { selection: AccountSelection; label: string }) {
  const [institution, setInstitution] = useState(selection.newInstitution);
  const [lastFour, setLastFour] = useState(selection.newAccountLastFour);
  const field =
    "h-9 w-full rounded-md border border-amber-500/30 bg-neutral-950 px-3 text-sm text-neutral-100 outline-none placeholder:text-neutral-600 focus:border-amber-400";
  return (
    <div className="mt-3 space-y-3">
      <p className="text-xs text-amber-200/80">Detected from statement</p>
      <div className="grid grid-cols-[minmax(0,2fr)_minmax(0,1fr)] gap-3">
        <input
          aria-label="Bank name"
          placeholder="Bank name"
          className={field}
          value={institution}
          onChange={(event) => {
            setInstitution(event.target.value);
            void reviewOp("review/updateNewAccountField", { field: "institution", value: event.target.value });
          }}
        />
        <input
          aria-label="Last 4 digits"
          placeholder="Last 4 digits"
          inputMode="numeric"
          className={field}
          value={lastFour}
          onChange={(event) => {
            const digits = lastFourDigits(event.target.value);
            setLastFour(digits);
            void reviewOp("review/updateNewAccountField", { field: "accountLastFour", value: digits });
          }}
        />
      </div>
      <p className="text-sm text-neutral-300">
        This import will create a new account: <strong className="text-neutral-50">{label}</strong>
      </p>
      {selection.suggestedAccount && <UseSimilarAccount account={selection.suggestedAccount} />}
    </div>
  );
}

/** Which account the statements are filed under: an existing one, or a new one. */
export function AccountBox({
  selection,
  newAccountLabel,
  accountNames,
  children,
}: {
  selection: AccountSelection;
  newAccountLabel: string;
  accountNames: Record<string, string>;
  children?: ReactNode;
}) {
  const isNew = selection.mode === "new";
  const options = [
    ...selection.existingAccounts.map((account) => ({
      value: account.accountKey,
      label: accountOptionLabel(account, accountNames),
    })),
    { value: NEW_ACCOUNT, label: "New Account" },
  ];
  return (
    <div
      data-testid="account-box"
      className={cx(
        "rounded-xl border p-4",
        isNew ? "border-amber-500/40 bg-amber-500/5" : "border-neutral-800 bg-neutral-900",
      )}
    >
      <div className="flex flex-wrap items-center gap-3">
        <span className="text-sm font-medium text-neutral-200">Account</span>
        {isNew && (
          <span className="rounded-full bg-amber-500/20 px-2 py-0.5 text-xs font-semibold text-amber-300">New</span>
        )}
        <Select
          ariaLabel="Account"
          size="sm"
          className="min-w-64"
          options={options}
          value={isNew ? NEW_ACCOUNT : selection.existingAccountKey}
          onChange={(value) => {
            if (value === NEW_ACCOUNT) void reviewOp("review/switchToNewAccount", {});
            else void reviewOp("review/selectExistingAccount", { accountKey: value });
          }}
        />
      </div>
      {children}
      {isNew && <NewAccountFields selection={selection} label={newAccountLabel} />}
    </div>
  );
}
