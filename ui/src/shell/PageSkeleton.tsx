import type { PageId } from "../bridge";
import { cx } from "../controls/cx";

function Block({ className }: { className: string }) {
  return <div className={cx("animate-pulse rounded-lg bg-neutral-800/70", className)} />;
}

function Title({ wide = false }: { wide?: boolean }) {
  return <Block className={cx("mb-6 h-8", wide ? "w-64" : "w-44")} />;
}

/** Stands in for a page, in its shape, while the page's script loads. */
export function PageSkeleton({ page }: { page: PageId }) {
  return (
    <div aria-busy="true" aria-label="Loading page" data-testid={`skeleton-${page}`}>
      {page === "dashboard" && (
        <>
          <Title />
          <div className="mb-6 grid grid-cols-2 gap-4">
            <Block className="h-32" />
            <Block className="h-32" />
          </div>
          <div className="mb-6 grid grid-cols-2 gap-4">
            <Block className="h-72" />
            <Block className="h-72" />
          </div>
          <Block className="h-64" />
        </>
      )}
      {page === "transactions" && (
        <>
          <Title />
          <Block className="mb-4 h-12" />
          <div className="mb-4 grid grid-cols-3 gap-4">
            <Block className="h-20" />
            <Block className="h-20" />
            <Block className="h-20" />
          </div>
          {Array.from({ length: 8 }, (_, i) => (
            <Block key={i} className="mb-2 h-12" />
          ))}
        </>
      )}
      {page === "import" && (
        <>
          <Title wide />
          <Block className="mb-6 h-48" />
          {Array.from({ length: 4 }, (_, i) => (
            <Block key={i} className="mb-2 h-14" />
          ))}
        </>
      )}
      {page === "categories" && (
        <>
          <Title />
          <Block className="mb-6 h-10 w-72" />
          <div className="grid grid-cols-2 gap-4 xl:grid-cols-3">
            {Array.from({ length: 6 }, (_, i) => (
              <Block key={i} className="h-24" />
            ))}
          </div>
        </>
      )}
      {page === "settings" && (
        <div className="mx-auto max-w-3xl">
          <Title />
          {["h-56", "h-28", "h-48", "h-28", "h-24"].map((height, i) => (
            <Block key={i} className={cx("mb-4", height)} />
          ))}
        </div>
      )}
    </div>
  );
}
