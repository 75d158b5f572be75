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

function queuePaths(paths: string[]): void {
  if (paths.length > 0) fireOp("import/addStatementFiles", { paths });
}

/** Uploads the PDFs among the files, then queues them; other files are not worth sending. */
export async function queueUploadedFiles(files: readonly File[]): Promise<void> {
  const pdfs = files.filter((file) => file.name.toLowerCase().endsWith(".pdf"));
  const paths: string[] = [];
  let failed = false;
  for (const file of pdfs) {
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

/** The host's file-open dialog; the picked PDFs join the queue. */
export function browseWithHostDialog(): void {
  callOp("import/browseFiles", {}).catch((error: unknown) =>
    logLine(`[Import] The file-open dialog failed: ${describe(error)}`),
  );
}

function carriesFiles(event: DragEvent): boolean {
  return event.dataTransfer?.types.includes("Files") ?? false;
}

/**
 * Listens to file drops while the Import page is shown. Drops count only
 * while a usable API key is configured; otherwise they are ignored.
 */
export function useFileDrops(): void {
  // Native drags of the window: the host sends the phases as events.
  useEffect(
    () =>
      onDragEvent((event) => {
        if (!keyIsUsable()) return;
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
      if (keyIsUsable()) setDragOver(true);
    };
    const onOver = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = keyIsUsable() ? "copy" : "none";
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
      if (!keyIsUsable()) return;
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
