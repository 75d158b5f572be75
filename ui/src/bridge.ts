// The page's only link to the core: named operations, the state areas and the
// event stream, all over the loopback bridge of the same origin.
import { useSyncExternalStore } from "react";
import { EventStreamReader, type StreamEvent } from "./eventStream";
import {
  areaDefaults,
  type Operations,
  type StateAreas as DeclaredAreas,
} from "./generated/contract";
import { splitToken, tokenFragment } from "./pageToken";

export type * from "./generated/contract";

// ---------------------------------------------------------------------------
// State areas and operations: their shapes, the defaults before the core has sent an area,
// and the map from operation name to argument and result types all come from the core's
// declarations (generated/contract.ts).

export type StateAreas = DeclaredAreas;
export type AreaName = keyof StateAreas;
const initialAreas: StateAreas = areaDefaults;

export type Ops = Operations;
export type OpName = keyof Ops;

/** An operation the core ran and refused; `message` is the core's text. */
export class OpError extends Error {
  constructor(
    readonly op: string,
    message: string,
  ) {
    super(message);
    this.name = "OpError";
  }
}

// ---------------------------------------------------------------------------
// Access: the run's token, held in memory only and sent as a header on every
// request. No cookie carries it: the browser would send a cookie to every
// server on 127.0.0.1, whatever its port.

let pageToken: string | null = null;

/** Takes the token out of the address, so the browser's history does not keep it. */
function takeTokenFromAddress(): void {
  const { token, rest } = splitToken(window.location.hash);
  if (token === null && rest === window.location.hash) return;
  pageToken = token;
  const { pathname, search } = window.location;
  window.history.replaceState(window.history.state, "", `${pathname}${search}${rest}`);
}

function authorized(headers: Record<string, string> = {}): Record<string, string> {
  return pageToken ? { ...headers, Authorization: `Bearer ${pageToken}` } : headers;
}

/** A request to the bridge with the run's token and never a cookie. */
async function bridgeFetch(path: string, init: RequestInit & { headers?: Record<string, string> } = {}): Promise<Response> {
  const response = await fetch(path, { ...init, credentials: "omit", headers: authorized(init.headers) });
  if (response.status === 401) setAccessRefused();
  return response;
}

/**
 * Loads the page again from the start. The address no longer holds the
 * token, so it is put back for the reload, which takes it out again.
 */
export function reloadPage(): void {
  if (pageToken) {
    const { pathname, search } = window.location;
    window.history.replaceState(null, "", `${pathname}${search}${tokenFragment(pageToken)}`);
  }
  window.location.reload();
}

// The bridge refused the page: opened without the token (a reload by hand, an
// old address) or from a run that has ended.
let accessRefused = false;
const accessListeners = new Set<() => void>();

function setAccessRefused(): void {
  if (accessRefused) return;
  accessRefused = true;
  accessListeners.forEach((listener) => listener());
}

/** True once the bridge has refused the page's requests. */
export function useAccessRefused(): boolean {
  return useSyncExternalStore(
    (listener) => {
      accessListeners.add(listener);
      return () => accessListeners.delete(listener);
    },
    () => accessRefused,
  );
}

export async function callOp<K extends OpName>(op: K, args: Ops[K]["args"]): Promise<Ops[K]["result"]> {
  const response = await bridgeFetch("/api/op", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ op, args }),
  });
  if (!response.ok) throw new OpError(op, `HTTP ${response.status} for ${op}`);
  const body = (await response.json()) as { ok: boolean; result?: unknown; error?: string };
  if (!body.ok) throw new OpError(op, body.error ?? `${op} failed`);
  return body.result as Ops[K]["result"];
}

/**
 * Runs an operation whose failure the page can only report. The failure goes
 * to the core's log so that it is never lost silently.
 */
// Operations fired one after another for the same area must reach the core in that order
// ("set the period", then "load the figures"). Each request may travel on its own connection,
// and the bridge serves connections in whatever order they become readable, so the next one
// is sent when the one before it has been answered. Areas do not wait for each other, so a
// slow call (the model list, an update) holds up only its own area.
const firedChains = new Map<string, Promise<unknown>>();

export function fireOp<K extends OpName>(op: K, args: Ops[K]["args"]): void {
  const area = op.slice(0, op.indexOf("/"));
  const previous = firedChains.get(area) ?? Promise.resolve();
  const next = previous.then(() =>
    callOp(op, args).catch((error: unknown) => logLine(`[Bridge] ${op} failed: ${describe(error)}`)),
  );
  firedChains.set(area, next);
  void next.then(() => {
    if (firedChains.get(area) === next) firedChains.delete(area);
  });
}

export function logLine(line: string): void {
  callOp("app/log", { line }).catch((error: unknown) => {
    // The log itself is unreachable; the console is the last resort.
    console.error(line, error);
  });
}

export function describe(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

// ---------------------------------------------------------------------------
// The state store: one snapshot per area, replaced wholesale.

const areas: Record<string, unknown> = { ...initialAreas };
const areaListeners = new Map<string, Set<() => void>>();

function setArea(area: string, value: unknown): void {
  areas[area] = value;
  areaListeners.get(area)?.forEach((listener) => listener());
}

export function getArea<K extends AreaName>(area: K): StateAreas[K] {
  return areas[area] as StateAreas[K];
}

function subscribeArea(area: string, listener: () => void): () => void {
  let set = areaListeners.get(area);
  if (!set) {
    set = new Set();
    areaListeners.set(area, set);
  }
  set.add(listener);
  return () => set.delete(listener);
}

/** The current value of one state area; the component re-renders when it changes. */
export function useArea<K extends AreaName>(area: K): StateAreas[K] {
  return useSyncExternalStore(
    (listener) => subscribeArea(area, listener),
    () => getArea(area),
  );
}

// Areas that changed through an event while a snapshot request was under way.
// The event is at least as new as the snapshot, so the snapshot must not
// overwrite it.
let snapshotGeneration = 0;
const touchedDuringSnapshot = new Map<string, number>();

async function fetchAllState(): Promise<void> {
  const generation = ++snapshotGeneration;
  const response = await bridgeFetch("/api/state");
  if (!response.ok) throw new Error(`HTTP ${response.status} for /api/state`);
  const snapshot = (await response.json()) as Record<string, unknown>;
  for (const [area, value] of Object.entries(snapshot)) {
    const touched = touchedDuringSnapshot.get(area);
    if (touched !== undefined && touched >= generation) continue;
    setArea(area, value);
  }
}

function applyStateEvent(area: string, value: unknown): void {
  touchedDuringSnapshot.set(area, snapshotGeneration);
  setArea(area, value);
}

// ---------------------------------------------------------------------------
// Events that are not state: in-page dialogs and native drag phases.

export type DialogKind = "confirm" | "message" | "open" | "save";

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface DialogRequest {
  id: string;
  kind: DialogKind;
  message?: string;
  title?: string;
  defaultName?: string;
  multiple?: boolean;
  filters?: FileFilter[];
}

export interface DragEvent {
  type: "enter" | "over" | "drop" | "leave";
  paths?: string[];
  position?: { x: number; y: number };
}

type Listener<T> = (value: T) => void;

function emitter<T>() {
  const listeners = new Set<Listener<T>>();
  return {
    subscribe(listener: Listener<T>): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    emit(value: T): void {
      listeners.forEach((listener) => listener(value));
    },
  };
}

// Dialog requests wait for their handler: the core may ask before the page
// has drawn anything, and every request must get its answer.
function bufferedEmitter<T>() {
  const inner = emitter<T>();
  let waiting: T[] | null = [];
  return {
    subscribe(listener: Listener<T>): () => void {
      const unsubscribe = inner.subscribe(listener);
      if (waiting) {
        const pending = waiting;
        waiting = null;
        pending.forEach((value) => listener(value));
      }
      return unsubscribe;
    },
    emit(value: T): void {
      if (waiting) waiting.push(value);
      else inner.emit(value);
    },
  };
}

const dialogEvents = bufferedEmitter<DialogRequest>();
const dragEvents = emitter<DragEvent>();

export const onDialogRequest = dialogEvents.subscribe;
export const onDragEvent = dragEvents.subscribe;

/** Answers an in-page dialog the core asked for. */
export async function answerDialog(id: string, value: unknown): Promise<void> {
  const response = await bridgeFetch(`/api/dialog/${encodeURIComponent(id)}`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ value }),
  });
  if (!response.ok) throw new Error(`HTTP ${response.status} answering dialog ${id}`);
}

/** Hands one file the user picked in the page to the core; answers its path there. */
export async function uploadFile(file: File): Promise<string> {
  const response = await bridgeFetch("/api/files", {
    method: "POST",
    headers: { "Content-Type": "application/octet-stream", "X-File-Name": encodeFileName(file.name) },
    body: file,
  });
  if (!response.ok) throw new Error(`HTTP ${response.status} uploading ${file.name}`);
  const body = (await response.json()) as { path: string };
  return body.path;
}

/** A file the core wrote for the user (an export in browser mode), offered once. */
export interface DownloadOffer {
  url: string;
  fileName: string;
}

/**
 * Fetches an offered file with the run's token and hands it to the browser's downloads under
 * the name the user chose. The link works once and only for a short while.
 */
async function takeDownload(offer: DownloadOffer): Promise<void> {
  if (!offer.url.startsWith("/api/download/")) throw new Error(`Not a download link: ${offer.url}`);
  const response = await bridgeFetch(offer.url, { cache: "no-store" });
  if (!response.ok) throw new Error(`HTTP ${response.status} downloading ${offer.fileName}`);
  const address = URL.createObjectURL(await response.blob());
  const link = document.createElement("a");
  link.href = address;
  link.download = offer.fileName;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  // The browser has read the bytes once the download started; a minute is ample.
  window.setTimeout(() => URL.revokeObjectURL(address), 60_000);
}

// Header values must be ISO-8859-1; names outside it are sent percent-encoded.
function encodeFileName(name: string): string {
  return /^[\x20-\x7e]*$/.test(name) ? name : encodeURIComponent(name);
}

// ---------------------------------------------------------------------------
// Connection

const DEFAULT_RETRY_MS = 1000;

function handleStreamEvent(event: StreamEvent): void {
  switch (event.type) {
    case "state": {
      const { area, value } = JSON.parse(event.data) as { area: string; value: unknown };
      applyStateEvent(area, value);
      break;
    }
    case "dialog":
      dialogEvents.emit(JSON.parse(event.data) as DialogRequest);
      break;
    case "drag":
      dragEvents.emit(JSON.parse(event.data) as DragEvent);
      break;
    case "download": {
      const offer = JSON.parse(event.data) as DownloadOffer;
      takeDownload(offer).catch((error: unknown) => logLine(`[Download] ${offer.fileName} failed: ${describe(error)}`));
      break;
    }
    case "restart":
      reloadPage();
      break;
  }
}

/**
 * Reads the event stream with fetch, which can send the token as a header
 * (EventSource cannot), and reconnects as EventSource would. `onOpen` runs on
 * every (re)connection. Ends only when the bridge refuses the token.
 */
async function followEvents(onOpen: () => void): Promise<void> {
  let retryMs = DEFAULT_RETRY_MS;
  for (;;) {
    try {
      const response = await bridgeFetch("/api/events", {
        headers: { Accept: "text/event-stream" },
        cache: "no-store",
      });
      // The gate will not change its mind: a refused token or a refused address.
      if (response.status === 401) return;
      if (response.status === 403) {
        console.error("The bridge refused the event stream (HTTP 403)");
        return;
      }
      if (!response.ok || !response.body) throw new Error(`HTTP ${response.status} for /api/events`);
      onOpen();
      const stream = new EventStreamReader();
      const decoder = new TextDecoder();
      const reader = response.body.getReader();
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        for (const event of stream.push(decoder.decode(value, { stream: true }))) {
          try {
            handleStreamEvent(event);
          } catch (error: unknown) {
            logLine(`[Bridge] A "${event.type}" event could not be handled: ${describe(error)}`);
          }
        }
        if (stream.retryMs !== null) retryMs = stream.retryMs;
      }
    } catch {
      // The core went away or the connection broke: try again after the delay.
    }
    await new Promise((resolve) => setTimeout(resolve, retryMs));
  }
}

let connected = false;

/** Takes the token, opens the event stream and loads the state; a reconnect reloads the state. */
export function connectBridge(): void {
  if (connected) return;
  connected = true;
  takeTokenFromAddress();

  const refetch = () => {
    fetchAllState().catch((error: unknown) => {
      // A refused page says so on screen; anything else is worth the console.
      if (!accessRefused) console.error("Loading the state failed:", error);
    });
  };
  void followEvents(refetch);
  // Each (re)connection refetches everything that may have changed meanwhile.
  refetch();
}
