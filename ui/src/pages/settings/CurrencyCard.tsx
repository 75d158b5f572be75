import { useEffect, useState } from "react";
import { callOp, describe, logLine, useArea, type CurrencyOption } from "../../bridge";
import { Select, type SelectOption } from "../../controls/Select";
import { SettingsCard, SettingsRow } from "./SettingsCard";

export function CurrencyCard() {
  const { baseCurrency } = useArea("settings");
  const [options, setOptions] = useState<SelectOption[]>([]);

  useEffect(() => {
    let open = true;
    callOp("settings/listCurrencies", {})
      .then((list: CurrencyOption[]) => {
        if (open) setOptions(list.map((c) => ({ value: c.code, label: c.label })));
      })
      .catch((error: unknown) => logLine(`[Settings] loading the currencies failed: ${describe(error)}`));
    return () => {
      open = false;
    };
  }, []);

  const choose = (code: string) => {
    if (code === baseCurrency) return;
    callOp("settings/changeBaseCurrency", { baseCurrency: code }).catch((error: unknown) =>
      logLine(`[Settings] changing the base currency failed: ${describe(error)}`),
    );
  };

  return (
    <SettingsCard title="Currency">
      <SettingsRow label="Base Currency">
        <Select
          options={options}
          value={baseCurrency}
          onChange={choose}
          searchable
          searchPlaceholder="Search currencies…"
          ariaLabel="Base Currency"
          className="w-full"
        />
        <p className="text-xs text-neutral-500">All transactions and totals are displayed in this currency.</p>
      </SettingsRow>
    </SettingsCard>
  );
}
