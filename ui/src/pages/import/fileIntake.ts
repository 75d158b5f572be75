// How statement files reach the import queue: the window's native drops (paths
// the host has already allowed), and in browser mode the page's own drops and
// file picker, whose files are uploaded to the core first.
import { useEffect } from "react";
import { callOp, describe, fireOp, getArea, logLine, onDragEvent, uploadFile } from "../../bridge";

const UPLOAD_FAILED = "Couldn't hand the file to Kesto. Try again.";

function keyIsUsable(): boolean {
  return getArea("settings").apiKeyState.status === "Valid";
}

// Drag phases come fast; each change is sent once and in order, so that a
// late "true" never lands after the "false" that followed it.
let sentDragOver: boolean | null = null;
let dragChain: Promise<unknown> = Promise.resolve();

function setDragOver(isDragOver: boolean): void {
  if ((sentDragOver ?? getArea("import").isDragOver) === isDragOver) return;
  sentDragOver = isDragOver;
  dragChain = dragChain
    .then(() => callOp("import/setIsDragOver", { isDragOver }))
    .catch((error: unknown) => logLine(`[Import] setIsDragOver failed: ${describe(error)}`));
}

/** The files a statement comes in: PDFs, and the files banks let their customers download. */
export const STATEMENT_EXTENSIONS = [".pdf", ".csv", ".tsv", ".txt", ".ofx", ".qfx", ".qif", ".xml"];
const NEEDS_KEY = "PDF statements are read by the model and need your API key: add it in Settings. Bank files import without one.";

const isPdf = (name: string) => name.toLowerCase().endsWith(".pdf");
const isStatementFile = (name: string) => STATEMENT_EXTENSIONS.some((end) => name.toLowerCase().endsWith(end));

/** The statement files among `names`; without a usable key the PDFs stay out, and the user is told why. */
function importable<T>(items: readonly T[], nameOf: (item: T) => string): T[] {
  const statements = items.filter((item) => isStatementFile(nameOf(item)));
  if (keyIsUsable()) return statements;
  const offline = statements.filter((item) => !isPdf(nameOf(item)));
  if (offline.length < statements.length) fireOp("toast/showToast", { type: "info", message: NEEDS_KEY });
  return offline;
}

function queuePaths(paths: string[]): void {
  const chosen = importable(paths, (path) => path);
  if (chosen.length > 0) fireOp("import/addStatementFiles", { paths: chosen });
}

/** Uploads the statement files among the files, then queues them; other files are not worth sending. */
export async function queueUploadedFiles(files: readonly File[]): Promise<void> {
  const statements = importable(files, (file) => file.name);
  const paths: string[] = [];
  let failed = false;
  for (const file of statements) {
    try {
      paths.push(await uploadFile(file));
    } catch (error) {
      failed = true;
      logLine(`[Import] Uploading ${file.name} failed: ${describe(error)}`);
    }
  }
  queuePaths(paths);
  if (failed) fireOp("toast/showToast", { type: "error", message: UPLOAD_FAILED });
}

/** The host's file-open dialog; the picked statement files join the queue. */
export function browseWithHostDialog(): void {
  callOp("import/browseFiles", {}).catch((error: unknown) =>
    logLine(`[Import] The file-open dialog failed: ${describe(error)}`),
  );
}

function carriesFiles(event: DragEvent): boolean {
  return event.dataTransfer?.types.includes("Files") ?? false;
}

/**
 * Listens to file drops while the Import page is shown. Without a usable API key only bank
 * files are taken: PDFs need the model.
 */
export function useFileDrops(): void {
  // Native drags of the window: the host sends the phases as events.
  useEffect(
    () =>
      onDragEvent((event) => {
        if (event.type === "enter" || event.type === "over") setDragOver(true);
        else if (event.type === "leave") setDragOver(false);
        else if (event.type === "drop") {
          setDragOver(false);
          queuePaths(event.paths ?? []);
        }
      }),
    [],
  );

  // In the browser the page sees the drag itself. The browser would open a
  // file dropped anywhere else, so every file drop on the page is taken here.
  useEffect(() => {
    let depth = 0;
    const onEnter = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      depth++;
      setDragOver(true);
    };
    const onOver = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
    };
    const onLeave = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      depth = Math.max(0, depth - 1);
      if (depth === 0) setDragOver(false);
    };
    const onDrop = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      depth = 0;
      setDragOver(false);
      void queueUploadedFiles(Array.from(event.dataTransfer?.files ?? []));
    };
    window.addEventListener("dragenter", onEnter);
    window.addEventListener("dragover", onOver);
    window.addEventListener("dragleave", onLeave);
    window.addEventListener("drop", onDrop);
    return () => {
      window.removeEventListener("dragenter", onEnter);
      window.removeEventListener("dragover", onOver);
      window.removeEventListener("dragleave", onLeave);
      window.removeEventListener("drop", onDrop);
      setDragOver(false);
      sentDragOver = null;
    };
  }, []);
}
