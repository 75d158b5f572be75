import { fireOp, useArea } from "../../bridge";
import { Select, type SelectOption } from "../../controls/Select";
import { SettingsRow } from "./SettingsCard";

const CALLS: readonly SelectOption[] = Array.from({ length: 8 }, (_, i) => ({
  value: String(i + 1),
  label: String(i + 1),
}));

const HINT = "A long statement is read in parts, this many at once.";

/** How many model calls one statement's import may have in flight. */
export function ParallelCallsRow() {
  const { parallelExtractionCalls } = useArea("settings");
  const choose = (value: string) => {
    const calls = Number(value);
    fireOp("settings/setParallelExtractionCalls", { parallelExtractionCalls: calls });
    fireOp("settings/save", { parallelExtractionCalls: calls });
  };
  return (
    <SettingsRow label="Calls at once">
      <Select
        ariaLabel="Calls at once"
        options={CALLS}
        value={String(parallelExtractionCalls)}
        onChange={choose}
        className="w-full"
      />
      <p className="text-xs text-neutral-500">{HINT}</p>
    </SettingsRow>
  );
}
