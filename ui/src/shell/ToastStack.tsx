import { CircleCheck, CircleX, Info, TriangleExclamationPoint, X, type LucideIcon } from "lucide-react";
import { fireOp, useArea, type Toast, type ToastType } from "../bridge";
import { cx } from "../controls/cx";

const LOOK: Record<ToastType, { icon: LucideIcon; className: string; iconClass: string }> = {
  success: { icon: CircleCheck, className: "border-emerald-500/40", iconClass: "text-emerald-400" },
  warning: { icon: TriangleExclamationPoint, className: "border-yellow-500/40", iconClass: "text-yellow-400" },
  error: { icon: CircleX, className: "border-red-500/40", iconClass: "text-red-400" },
  info: { icon: Info, className: "border-blue-500/40", iconClass: "text-blue-400" },
};

function ToastCard({ toast }: { toast: Toast }) {
  const look = LOOK[toast.type] ?? LOOK.info;
  const Icon = look.icon;
  const remove = () => fireOp("toast/removeToast", { id: toast.id });
  return (
    <div
      role={toast.type === "error" ? "alert" : "status"}
      data-toast-type={toast.type}
      className={cx(
        "pointer-events-auto flex w-80 items-start gap-3 rounded-xl border bg-neutral-900 px-4 py-3 shadow-2xl shadow-black/40",
        look.className,
      )}
    >
      <Icon className={cx("mt-0.5 h-5 w-5 shrink-0", look.iconClass)} aria-hidden />
      <div className="min-w-0 flex-1">
        <p className="text-sm break-words text-neutral-100">{toast.message}</p>
        {toast.action && (
          <button
            type="button"
            className="mt-1 text-sm font-medium text-emerald-400 hover:text-emerald-300 hover:underline"
            onClick={() => {
              fireOp("navigation/setActivePage", { page: toast.action!.page });
              remove();
            }}
          >
            {toast.action.label}
          </button>
        )}
      </div>
      <button
        type="button"
        onClick={remove}
        aria-label="Dismiss notification"
        title="Dismiss"
        className="shrink-0 rounded-md p-0.5 text-neutral-500 transition-colors hover:bg-neutral-800 hover:text-neutral-200"
      >
        <X className="h-4 w-4" aria-hidden />
      </button>
    </div>
  );
}

/** Bottom right, newest last. */
export function ToastStack() {
  const { toasts } = useArea("toast");
  if (toasts.length === 0) return null;
  return (
    <div
      aria-live="polite"
      className="pointer-events-none fixed right-4 bottom-4 z-[70] flex flex-col items-end gap-2"
    >
      {toasts.map((toast) => (
        <ToastCard key={toast.id} toast={toast} />
      ))}
    </div>
  );
}
