import { useId, type ReactNode } from "react";
import { X } from "lucide-react";
import { Button } from "./Button";
import { cx } from "./cx";

export interface ModalProps {
  title: string;
  onClose: () => void;
  children: ReactNode;
  footer?: ReactNode;
  /** Shows a close button labelled "Close" beside the title. */
  closeButton?: boolean;
  width?: "sm" | "md" | "lg";
}

const WIDTHS = { sm: "max-w-sm", md: "max-w-lg", lg: "max-w-2xl" };

/** A centred panel over a dimmed window; a press on the dimmed part closes it. */
export function Modal({ title, onClose, children, footer, closeButton = true, width = "md" }: ModalProps) {
  const titleId = useId();
  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-4 backdrop-blur-sm"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className={cx(
          "flex max-h-full w-full flex-col rounded-xl border border-neutral-800 bg-neutral-900 shadow-2xl",
          WIDTHS[width],
        )}
      >
        <div className="flex items-center justify-between gap-4 border-b border-neutral-800 px-5 py-4">
          <h2 id={titleId} className="text-base font-semibold text-neutral-100">
            {title}
          </h2>
          {closeButton && (
            <Button variant="ghost" size="icon" aria-label="Close" title="Close" onClick={onClose}>
              <X className="h-4 w-4" aria-hidden />
            </Button>
          )}
        </div>
        <div className="overflow-y-auto px-5 py-4">{children}</div>
        {footer && (
          <div className="flex justify-end gap-2 border-t border-neutral-800 px-5 py-3">{footer}</div>
        )}
      </div>
    </div>
  );
}
