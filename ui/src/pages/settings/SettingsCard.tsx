import type { ReactNode } from "react";

/** One titled card of the Settings page; the title is a small upper-case grey label. */
export function SettingsCard({ title, children }: { title: string; children: ReactNode }) {
  const headingId = `settings-${title.toLowerCase().replace(/[^a-z]+/g, "-")}`;
  return (
    <section aria-labelledby={headingId} className="rounded-xl border border-neutral-800 bg-neutral-900 p-5">
      <h2 id={headingId} className="mb-4 text-xs font-semibold tracking-wider text-neutral-500 uppercase">
        {title}
      </h2>
      <div className="space-y-5">{children}</div>
    </section>
  );
}

const LABEL = "block text-sm font-medium text-neutral-200";

/** A labelled row of a settings card. */
export function SettingsRow({ label, htmlFor, children }: { label: string; htmlFor?: string; children: ReactNode }) {
  return (
    <div className="space-y-1.5">
      {htmlFor ? (
        <label htmlFor={htmlFor} className={LABEL}>
          {label}
        </label>
      ) : (
        <p className={LABEL}>{label}</p>
      )}
      {children}
    </div>
  );
}
