import { useId } from "react";
import type { ApiKeyState } from "../../bridge";
import { Button } from "../../controls/Button";
import { cx } from "../../controls/cx";
import { KEY_STATUS_LOOK } from "./keyStatus";
import { SettingsRow } from "./SettingsCard";

interface ApiKeyFieldProps {
  value: string;
  keyState: ApiKeyState;
  showKey: boolean;
  canTest: boolean;
  onChange: (value: string) => void;
  onLeave: () => void;
  onToggleShow: () => void;
  onTest: () => void;
}

export function ApiKeyField({
  value,
  keyState,
  showKey,
  canTest,
  onChange,
  onLeave,
  onToggleShow,
  onTest,
}: ApiKeyFieldProps) {
  const inputId = useId();
  const statusId = useId();
  const look = KEY_STATUS_LOOK[keyState.status];
  const message = keyState.status === "Invalid" ? keyState.errorMessage : null;

  return (
    <SettingsRow label="API Key" htmlFor={inputId}>
      <div className="flex items-center gap-2">
        <div className="relative min-w-0 flex-1">
          <span
            className={cx("pointer-events-none absolute top-1/2 left-3 h-2 w-2 -translate-y-1/2 rounded-full", look.dot)}
            data-testid="api-key-status-dot"
            aria-hidden
          />
          <input
            id={inputId}
            type={showKey ? "text" : "password"}
            value={value}
            placeholder="sk-ant-..."
            autoComplete="off"
            spellCheck={false}
            aria-describedby={statusId}
            onChange={(event) => onChange(event.target.value)}
            onBlur={onLeave}
            className={cx(
              "h-10 w-full rounded-lg border bg-neutral-950 pr-16 pl-8 font-mono text-sm text-neutral-100",
              "placeholder:text-neutral-600 focus:outline-none focus-visible:ring-1 focus-visible:ring-neutral-500",
              look.border,
            )}
          />
          <button
            type="button"
            // Keeps the focus in the field: showing the key is not leaving it.
            onMouseDown={(event) => event.preventDefault()}
            onClick={onToggleShow}
            aria-controls={inputId}
            className="absolute top-1/2 right-2 -translate-y-1/2 rounded px-2 py-1 text-xs font-medium text-neutral-400 hover:text-neutral-100"
          >
            {showKey ? "Hide" : "Show"}
          </button>
        </div>
        <Button variant="primary" disabled={!canTest} onClick={onTest}>
          Test Key
        </Button>
      </div>
      <div id={statusId} className="space-y-0.5 text-xs">
        <p className="text-neutral-400" data-testid="api-key-status">
          {look.label}
        </p>
        {message && <p className="text-red-400">{message}</p>}
      </div>
    </SettingsRow>
  );
}
