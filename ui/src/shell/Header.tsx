import { ArrowLeft, Wallet } from "lucide-react";
import { Button } from "../controls/Button";
import { goBack } from "./navigationActions";

export interface HeaderProps {
  canGoBack: boolean;
  version: string;
}

export function Header({ canGoBack, version }: HeaderProps) {
  return (
    <header
      data-window-drag-region
      className="flex h-16 shrink-0 items-center justify-between border-b border-neutral-800 bg-neutral-950/80 px-4 backdrop-blur lg:px-6"
    >
      <div className="flex items-center">
        {canGoBack && (
          <Button variant="ghost" size="sm" onClick={goBack} aria-label="Go back" title="Go back">
            <ArrowLeft className="h-4 w-4" aria-hidden />
            <span className="hidden lg:inline">Go back</span>
          </Button>
        )}
      </div>
      <div className="flex items-center gap-3">
        <div className="hidden text-right leading-tight lg:block">
          <div className="text-sm font-semibold text-neutral-100">Kesto</div>
          <div className="text-xs text-neutral-500">v{version}</div>
        </div>
        <div
          className="flex h-9 w-9 items-center justify-center rounded-lg bg-linear-to-br from-emerald-500 to-teal-600 shadow-md shadow-emerald-900/40"
          aria-hidden
        >
          <Wallet className="h-5 w-5 text-white" />
        </div>
      </div>
    </header>
  );
}
