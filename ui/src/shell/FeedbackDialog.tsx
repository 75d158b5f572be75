import { useId, useState } from "react";
import { callOp, describe, logLine, useArea, type FeedbackKind } from "../bridge";
import { Button } from "../controls/Button";
import { cx } from "../controls/cx";
import { Modal } from "../controls/Modal";
import { SegmentedControl } from "../controls/SegmentedControl";
import { closeFeedback } from "./navigationActions";

const MAX_MESSAGE = 5000;

const KINDS = [
  { value: "feedback", label: "Feedback" },
  { value: "bug", label: "Report a bug" },
] as const;

const PROMPTS: Record<FeedbackKind, { label: string; placeholder: string }> = {
  feedback: { label: "What's on your mind?", placeholder: "Ideas, rough edges, things you'd like Kesto to do…" },
  bug: { label: "What went wrong?", placeholder: "What were you doing, and what happened instead?" },
};

/**
 * Mounted afresh on every opening, so each opening starts with the kind
 * "feedback", empty fields and no error.
 */
export function FeedbackDialog() {
  const { version } = useArea("app");
  const { isSubmitting, submitError } = useArea("feedback");

  const [kind, setKind] = useState<FeedbackKind>("feedback");
  const [message, setMessage] = useState("");
  const [email, setEmail] = useState("");
  const [emailError, setEmailError] = useState<string | null>(null);
  // The core's error belongs to a send from this opening only.
  const [sentOnce, setSentOnce] = useState(false);
  // Covers the moment between the press and the core's isSubmitting arriving.
  const [sending, setSending] = useState(false);
  const messageId = useId();
  const emailId = useId();

  const busy = isSubmitting || sending;
  const canSend = message.trim().length > 0 && !busy;
  const prompt = PROMPTS[kind];

  const send = async () => {
    if (!canSend) return;
    setSentOnce(true);
    setSending(true);
    try {
      const result = await callOp("feedback/submitFeedback", {
        kind,
        message: message.trim(),
        email: email.trim(),
      });
      if (!result.sent && result.emailError) setEmailError(result.emailError);
    } catch (error) {
      logLine(`[Feedback] submitFeedback failed: ${describe(error)}`);
    } finally {
      setSending(false);
    }
  };

  return (
    <Modal
      title="Send feedback"
      onClose={closeFeedback}
      footer={
        <>
          <Button variant="ghost" onClick={closeFeedback}>
            Cancel
          </Button>
          <Button variant="primary" disabled={!canSend} onClick={send}>
            {busy ? "Sending…" : "Send"}
          </Button>
        </>
      }
    >
      <div className="space-y-4">
        <SegmentedControl label="Report type" options={KINDS} value={kind} onChange={setKind} fullWidth />

        <div>
          <label htmlFor={messageId} className="mb-1.5 block text-sm font-medium text-neutral-200">
            {prompt.label}
          </label>
          <textarea
            id={messageId}
            autoFocus
            rows={6}
            maxLength={MAX_MESSAGE}
            value={message}
            placeholder={prompt.placeholder}
            onChange={(event) => setMessage(event.target.value)}
            className="w-full resize-none rounded-lg border border-neutral-800 bg-neutral-950 px-3 py-2 text-sm text-neutral-100 placeholder:text-neutral-600 focus:border-emerald-600 focus:outline-none"
          />
          <div className="mt-1 text-right text-xs text-neutral-500 tabular-nums">
            {`${message.length}/${MAX_MESSAGE}`}
          </div>
        </div>

        <div>
          <label htmlFor={emailId} className="mb-1.5 block text-sm font-medium text-neutral-200">
            Email (optional)
          </label>
          <input
            id={emailId}
            type="text"
            inputMode="email"
            autoComplete="email"
            value={email}
            aria-invalid={emailError ? true : undefined}
            onChange={(event) => {
              setEmail(event.target.value);
              setEmailError(null);
            }}
            className={cx(
              "h-10 w-full rounded-lg border bg-neutral-950 px-3 text-sm text-neutral-100 focus:outline-none",
              emailError ? "border-red-500/70" : "border-neutral-800 focus:border-emerald-600",
            )}
          />
          <p className={cx("mt-1 text-xs", emailError ? "text-red-400" : "text-neutral-500")}>
            {emailError ?? "Only used to follow up on this report."}
          </p>
        </div>

        <p className="text-xs text-neutral-500">
          {`Kesto ${version}, your operating system, and your device ID are attached so we can reproduce it. Nothing from your transactions is sent.`}
        </p>

        {sentOnce && submitError && (
          <p role="alert" className="rounded-lg border border-red-500/30 bg-red-500/10 px-3 py-2 text-sm text-red-300">
            {submitError}
          </p>
        )}
      </div>
    </Modal>
  );
}
