import type { ReactNode } from "react";
import { Dialog, Heading, Modal as AriaModal, ModalOverlay } from "react-aria-components";
import { X } from "lucide-react";
import { Button } from "./Button";
import { cx } from "./cx";

const WIDTHS = { sm: "max-w-sm", md: "max-w-lg", lg: "max-w-2xl" };

export interface OverlayProps {
  /** Called on Escape and on a press on the dimmed part. */
  onClose: () => void;
  width?: "sm" | "md" | "lg";
  /** Names the dialog when it has no title heading. */
  "aria-labelledby"?: string;
  children: ReactNode;
  className?: string;
}

/**
 * A dialog over a dimmed window: focus moves into it (to an `autoFocus` control, else the
 * dialog), stays inside while it is open and goes back where it was when it closes.
 */
export function Overlay({ onClose, width = "md", children, className, ...rest }: OverlayProps) {
  return (
    <ModalOverlay
      isOpen
      isDismissable
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-4 backdrop-blur-sm"
    >
      <AriaModal className={cx("flex max-h-full w-full", WIDTHS[width])}>
        <Dialog
          aria-labelledby={rest["aria-labelledby"]}
          className={cx(
            "flex max-h-[calc(100vh-2rem)] w-full flex-col rounded-xl border border-neutral-800 bg-neutral-900 shadow-2xl outline-none",
            className,
          )}
        >
          {children}
        </Dialog>
      </AriaModal>
    </ModalOverlay>
  );
}

export interface ModalProps {
  title: string;
  onClose: () => void;
  children: ReactNode;
  footer?: ReactNode;
  /** Shows a close button labelled "Close" beside the title. */
  closeButton?: boolean;
  width?: "sm" | "md" | "lg";
  /**
   * Makes the body and footer one form: Enter in a field submits it, and the footer's
   * `type="submit"` button runs this.
   */
  onSubmit?: () => void;
}

/** A titled dialog with an optional footer of buttons. */
export function Modal({ title, onClose, children, footer, closeButton = true, width = "md", onSubmit }: ModalProps) {
  const content = (
    <>
      <div className="min-h-0 overflow-y-auto px-5 py-4">{children}</div>
      {footer && <div className="flex justify-end gap-2 border-t border-neutral-800 px-5 py-3">{footer}</div>}
    </>
  );
  return (
    <Overlay onClose={onClose} width={width}>
      <div className="flex items-center justify-between gap-4 border-b border-neutral-800 px-5 py-4">
        <Heading slot="title" className="text-base font-semibold text-neutral-100">
          {title}
        </Heading>
        {closeButton && (
          <Button variant="ghost" size="icon" aria-label="Close" title="Close" onClick={onClose}>
            <X className="h-4 w-4" aria-hidden />
          </Button>
        )}
      </div>
      {onSubmit ? (
        <form
          noValidate
          className="flex min-h-0 flex-col"
          onSubmit={(event) => {
            event.preventDefault();
            onSubmit();
          }}
        >
          {content}
        </form>
      ) : (
        content
      )}
    </Overlay>
  );
}
