import type { LucideIcon } from "lucide-react";
import { Button } from "./Button";
import { cx } from "./cx";

export interface EmptyStateAction {
  label: string;
  onClick: () => void;
  icon?: LucideIcon;
}

export interface EmptyStateProps {
  icon: LucideIcon;
  title: string;
  subtitle?: string;
  action?: EmptyStateAction;
  secondaryAction?: EmptyStateAction;
  variant?: "card" | "page" | "inline";
}

export function EmptyState({ icon: Icon, title, subtitle, action, secondaryAction, variant = "card" }: EmptyStateProps) {
  const inline = variant === "inline";
  return (
    <div
      className={cx(
        "flex flex-col items-center justify-center text-center",
        variant === "card" && "rounded-xl border border-neutral-800 bg-neutral-900/50 px-6 py-12",
        variant === "page" && "min-h-[66vh] px-6",
        inline && "gap-1 px-4 py-6",
      )}
    >
      {inline ? (
        <Icon className="mb-1 h-5 w-5 text-neutral-500" aria-hidden />
      ) : (
        <div className="mb-4 flex h-16 w-16 items-center justify-center rounded-full bg-neutral-800">
          <Icon className="h-8 w-8 text-neutral-400" aria-hidden />
        </div>
      )}
      <h3 className={cx("font-semibold text-neutral-100", inline ? "text-sm" : "text-lg")}>{title}</h3>
      {subtitle && (
        <p className={cx("max-w-md text-neutral-400", inline ? "text-xs" : "mt-1 text-sm")}>{subtitle}</p>
      )}
      {(action || secondaryAction) && (
        <div className={cx("flex flex-wrap items-center justify-center gap-2", inline ? "mt-2" : "mt-6")}>
          {action && (
            <Button variant="primary" size={inline ? "sm" : "md"} onClick={action.onClick}>
              {action.icon && <action.icon className="h-4 w-4" aria-hidden />}
              {action.label}
            </Button>
          )}
          {secondaryAction && (
            <Button variant="outline" size={inline ? "sm" : "md"} onClick={secondaryAction.onClick}>
              {secondaryAction.icon && <secondaryAction.icon className="h-4 w-4" aria-hidden />}
              {secondaryAction.label}
            </Button>
          )}
        </div>
      )}
    </div>
  );
}
