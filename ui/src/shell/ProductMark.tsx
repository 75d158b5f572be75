import { cx } from "../controls/cx";

/** The emerald square with its ring, turning slowly unless reduced motion is asked for. */
export function ProductMark({ className }: { className?: string }) {
  return (
    <div
      className={cx(
        "flex h-9 w-9 shrink-0 items-center justify-center rounded-[0.5625rem] bg-emerald-500 shadow-lg shadow-emerald-500/25",
        className,
      )}
      aria-hidden
    >
      <div className="h-4 w-4 rounded-full border-[2.5px] border-white border-t-transparent motion-safe:animate-spin-slow" />
    </div>
  );
}
