import { MessageSquare, Upload } from "lucide-react";
import type { PageId } from "../bridge";
import { cx } from "../controls/cx";
import { navigateTo, openFeedback } from "./navigationActions";
import { PAGES } from "./pages";
import { ProductMark } from "./ProductMark";

export interface SidebarProps {
  activePage: PageId;
  importShortcutLabel: string;
}

// Below Tailwind's lg breakpoint (1024 px) the sidebar shows icons only.
export function Sidebar({ activePage, importShortcutLabel }: SidebarProps) {
  return (
    <aside data-testid="sidebar" className="flex h-full w-16 shrink-0 flex-col border-r border-neutral-800 bg-neutral-950 lg:w-60">
      <div className="flex h-16 items-center justify-center gap-3 px-3 lg:justify-start lg:px-5">
        <ProductMark />
        <span className="hidden text-lg font-semibold tracking-tight text-neutral-50 lg:inline">Kesto</span>
      </div>

      <nav aria-label="Main" className="flex-1 px-2 py-3 lg:px-3">
        <ul className="space-y-1">
          {PAGES.map(({ id, label, icon: Icon }) => {
            const active = id === activePage;
            return (
              <li key={id}>
                <button
                  type="button"
                  onClick={() => navigateTo(id)}
                  aria-current={active ? "page" : undefined}
                  aria-label={label}
                  title={label}
                  className={cx(
                    "flex w-full items-center justify-center gap-3 rounded-lg px-3 py-2.5 text-sm font-medium transition-colors lg:justify-start",
                    active
                      ? "bg-emerald-500/10 text-emerald-400"
                      : "text-neutral-400 hover:bg-neutral-900 hover:text-neutral-100",
                  )}
                >
                  <Icon className="h-5 w-5 shrink-0" aria-hidden />
                  <span className="hidden flex-1 text-left lg:inline">{label}</span>
                  {active && <span className="hidden h-1.5 w-1.5 rounded-full bg-emerald-400 lg:inline" aria-hidden />}
                </button>
              </li>
            );
          })}
        </ul>
      </nav>

      <div className="space-y-3 border-t border-neutral-800 px-2 py-3 lg:px-3">
        <button
          type="button"
          onClick={openFeedback}
          aria-label="Send feedback"
          title="Send feedback"
          className="flex w-full items-center justify-center gap-3 rounded-lg px-3 py-2.5 text-sm font-medium text-neutral-400 transition-colors hover:bg-neutral-900 hover:text-neutral-100 lg:justify-start"
        >
          <MessageSquare className="h-5 w-5 shrink-0" aria-hidden />
          <span className="hidden lg:inline">Send feedback</span>
        </button>

        <div className="hidden rounded-xl border border-neutral-800 bg-neutral-900/60 p-3 lg:block">
          <p className="mb-2 text-xs font-semibold tracking-wide text-neutral-500 uppercase">Quick Actions</p>
          <button
            type="button"
            onClick={() => navigateTo("import")}
            className="flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-sm text-neutral-300 transition-colors hover:bg-neutral-800 hover:text-neutral-100"
          >
            <Upload className="h-4 w-4 shrink-0 text-emerald-400" aria-hidden />
            <span className="flex-1 text-left">New Import</span>
            <kbd className="rounded border border-neutral-700 bg-neutral-800 px-1.5 py-0.5 font-sans text-[0.6875rem] text-neutral-400">
              {importShortcutLabel}
            </kbd>
          </button>
        </div>
      </div>
    </aside>
  );
}
