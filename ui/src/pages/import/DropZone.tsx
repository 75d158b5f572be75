import { useRef } from "react";
import { Upload } from "lucide-react";
import { Button } from "../../controls/Button";
import { cx } from "../../controls/cx";
import { browseWithHostDialog, queueUploadedFiles, STATEMENT_EXTENSIONS } from "./fileIntake";

/** The box that takes dropped statements; a click anywhere in it browses for files. */
export function DropZone({ isDragOver, browserMode }: { isDragOver: boolean; browserMode: boolean }) {
  const picker = useRef<HTMLInputElement>(null);

  const browse = () => {
    if (browserMode) picker.current?.click();
    else browseWithHostDialog();
  };

  return (
    <div
      data-testid="drop-zone"
      onClick={browse}
      className={cx(
        "flex cursor-pointer flex-col items-center justify-center rounded-xl border-2 border-dashed px-6 py-12 text-center transition-colors",
        isDragOver
          ? "border-emerald-500 bg-emerald-500/10"
          : "border-neutral-700 bg-neutral-900/40 hover:border-neutral-600 hover:bg-neutral-900/70",
      )}
    >
      <div
        className={cx(
          "mb-4 flex h-14 w-14 items-center justify-center rounded-full",
          isDragOver ? "bg-emerald-500/20 text-emerald-300" : "bg-neutral-800 text-neutral-400",
        )}
      >
        <Upload className="h-7 w-7" aria-hidden />
      </div>
      <h2 className="text-lg font-semibold text-neutral-100">
        {isDragOver ? "Drop files to import" : "Drop PDF statements here"}
      </h2>
      <p className="mt-1 text-sm text-neutral-400">or use the button below to browse</p>
      <p className="mt-1 text-xs text-neutral-500">Bank files too: CSV, OFX, QFX, QIF and CAMT.053, read offline</p>
      <Button
        variant="primary"
        className="mt-5"
        onClick={(event) => {
          event.stopPropagation();
          browse();
        }}
      >
        Browse Files
      </Button>
      {browserMode && (
        <input
          ref={picker}
          type="file"
          multiple
          accept={[...STATEMENT_EXTENSIONS, "application/pdf", "text/csv"].join(",")}
          aria-label="Statement files"
          className="hidden"
          onClick={(event) => event.stopPropagation()}
          onChange={(event) => {
            const files = Array.from(event.target.files ?? []);
            // Clearing lets the same file be picked again after it was removed from the list.
            event.target.value = "";
            void queueUploadedFiles(files);
          }}
        />
      )}
    </div>
  );
}
