import { useEffect, useId, useState } from "react";
import { answerDialog, describe, logLine, onDialogRequest, uploadFile, type DialogRequest } from "../bridge";
import { Button } from "../controls/Button";
import { Modal } from "../controls/Modal";

// Dialogs the core asks for when there is no native window (browser mode):
// confirmations, messages, picking files to open and naming a file to save.
// Each is answered exactly once; requests that arrive meanwhile wait their turn.

function acceptAttribute(request: DialogRequest): string | undefined {
  const extensions = request.filters?.flatMap((filter) => filter.extensions) ?? [];
  if (extensions.length === 0 || extensions.includes("*")) return undefined;
  return extensions.map((extension) => `.${extension}`).join(",");
}

function DialogFor({ request, onAnswer }: { request: DialogRequest; onAnswer: (value: unknown) => void }) {
  const [files, setFiles] = useState<File[]>([]);
  const [name, setName] = useState(request.defaultName ?? "");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const inputId = useId();

  const cancelValue = request.kind === "confirm" ? false : request.kind === "open" ? [] : null;
  const cancel = () => {
    if (!busy) onAnswer(cancelValue);
  };

  const upload = async () => {
    setBusy(true);
    setError(null);
    try {
      const paths: string[] = [];
      for (const file of files) paths.push(await uploadFile(file));
      onAnswer(paths);
    } catch (failure) {
      logLine(`[Dialog] Uploading a picked file failed: ${describe(failure)}`);
      setError("Couldn't hand the file to Kesto. Try again.");
      setBusy(false);
    }
  };

  switch (request.kind) {
    case "message":
      return (
        <Modal
          title={request.title ?? "Kesto"}
          onClose={() => onAnswer(null)}
          width="sm"
          footer={
            <Button variant="primary" autoFocus onClick={() => onAnswer(null)}>
              OK
            </Button>
          }
        >
          <p className="text-sm whitespace-pre-line text-neutral-300">{request.message}</p>
        </Modal>
      );
    case "confirm":
      return (
        <Modal
          title={request.title ?? "Kesto"}
          onClose={cancel}
          width="sm"
          footer={
            <>
              <Button variant="ghost" onClick={cancel}>
                Cancel
              </Button>
              <Button variant="primary" autoFocus onClick={() => onAnswer(true)}>
                OK
              </Button>
            </>
          }
        >
          <p className="text-sm whitespace-pre-line text-neutral-300">{request.message}</p>
        </Modal>
      );
    case "open":
      return (
        <Modal
          title={request.title ?? (request.multiple ? "Choose files" : "Choose a file")}
          onClose={cancel}
          footer={
            <>
              <Button variant="ghost" onClick={cancel} disabled={busy}>
                Cancel
              </Button>
              <Button variant="primary" onClick={upload} disabled={busy || files.length === 0}>
                Open
              </Button>
            </>
          }
        >
          {request.message && <p className="mb-3 text-sm text-neutral-300">{request.message}</p>}
          <input
            aria-label={request.multiple ? "Files" : "File"}
            type="file"
            multiple={request.multiple ?? false}
            accept={acceptAttribute(request)}
            onChange={(event) => setFiles(Array.from(event.target.files ?? []))}
            className="block w-full text-sm text-neutral-300 file:mr-3 file:rounded-lg file:border-0 file:bg-neutral-800 file:px-3 file:py-2 file:text-sm file:text-neutral-100"
          />
          {error && <p className="mt-2 text-sm text-red-400">{error}</p>}
        </Modal>
      );
    case "save":
      return (
        <Modal
          title={request.title ?? "Save as"}
          onClose={cancel}
          onSubmit={() => {
            if (name.trim()) onAnswer(name.trim());
          }}
          footer={
            <>
              <Button variant="ghost" onClick={cancel}>
                Cancel
              </Button>
              <Button type="submit" variant="primary" disabled={!name.trim()}>
                Save
              </Button>
            </>
          }
        >
          <div>
            <label htmlFor={inputId} className="mb-1.5 block text-sm font-medium text-neutral-200">
              File name
            </label>
            <input
              id={inputId}
              autoFocus
              value={name}
              onChange={(event) => setName(event.target.value)}
              className="h-10 w-full rounded-lg border border-neutral-800 bg-neutral-950 px-3 text-sm text-neutral-100 focus:border-emerald-600 focus:outline-none"
            />
          </div>
        </Modal>
      );
  }
}

export function HostDialogs() {
  const [queue, setQueue] = useState<DialogRequest[]>([]);

  useEffect(() => onDialogRequest((request) => setQueue((current) => [...current, request])), []);

  const current = queue[0];
  if (!current) return null;

  const answer = (value: unknown) => {
    setQueue((rest) => rest.filter((request) => request.id !== current.id));
    answerDialog(current.id, value).catch((error: unknown) =>
      logLine(`[Dialog] Answering dialog ${current.id} failed: ${describe(error)}`),
    );
  };

  return <DialogFor key={current.id} request={current} onAnswer={answer} />;
}
