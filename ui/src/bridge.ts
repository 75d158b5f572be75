// The page's only link to the core: named operations, the state areas and the
// event stream, all over the loopback bridge of the same origin.
import { useSyncExternalStore } from "react";

// ---------------------------------------------------------------------------
// State areas

export type PageId = "dashboard" | "transactions" | "import" | "categories" | "settings";

export type OsType = "macos" | "windows" | "linux" | "ios" | "android" | (string & {});

export interface AppState {
  status: "starting" | "ready" | "failed";
  error: string | null;
  version: string;
  osType: OsType;
  browserMode: boolean;
  feedbackEnabled: boolean;
}

export interface NavigationState {
  activePage: PageId;
  pageHistory: PageId[];
}

export type ToastType = "success" | "warning" | "error" | "info";

export interface ToastAction {
  label: string;
  page: PageId;
}

export interface Toast {
  id: string;
  type: ToastType;
  message: string;
  action?: ToastAction;
}

export interface ToastState {
  toasts: Toast[];
}

export interface FeedbackState {
  isModalOpen: boolean;
  isSubmitting: boolean;
  submitError: string | null;
}

export interface StateAreas {
  app: AppState;
  navigation: NavigationState;
  toast: ToastState;
  feedback: FeedbackState;
}

export type AreaName = keyof StateAreas;

// What each area looks like before the core has sent it.
const initialAreas: StateAreas = {
  app: {
    status: "starting",
    error: null,
    version: "",
    osType: "",
    browserMode: false,
    feedbackEnabled: false,
  },
  navigation: { activePage: "dashboard", pageHistory: [] },
  toast: { toasts: [] },
  feedback: { isModalOpen: false, isSubmitting: false, submitError: null },
};

// ---------------------------------------------------------------------------
// Operations: one map from name to argument and result types.

export type FeedbackKind = "feedback" | "bug";

export interface SubmitFeedbackResult {
  sent: boolean;
  emailError?: string;
}

export interface Ops {
  "navigation/setActivePage": { args: { page: PageId }; result: unknown };
  "navigation/navigateWithoutHistory": { args: { page: PageId }; result: unknown };
  "navigation/goBack": { args: Record<string, never>; result: unknown };
  "toast/showToast": {
    args: { type: ToastType; message: string; duration?: number; action?: ToastAction };
    /** The new toast's id. */
    result: string;
  };
  "toast/removeToast": { args: { id: string }; result: unknown };
  "feedback/setFeedbackModalOpen": { args: { open: boolean }; result: unknown };
  "feedback/submitFeedback": {
    args: { kind: FeedbackKind; message: string; email: string; activePage: PageId };
    result: SubmitFeedbackResult;
  };
  "host/openUrl": { args: { url: string }; result: unknown };
  "app/log": { args: { line: string }; result: unknown };
}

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

export async function callOp<K extends OpName>(op: K, args: Ops[K]["args"]): Promise<Ops[K]["result"]> {
  const response = await fetch("/api/op", {
    method: "POST",
    credentials: "same-origin",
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
export function fireOp<K extends OpName>(op: K, args: Ops[K]["args"]): void {
  callOp(op, args).catch((error: unknown) => logLine(`[Bridge] ${op} failed: ${describe(error)}`));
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
  const response = await fetch("/api/state", { credentials: "same-origin" });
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
  const response = await fetch(`/api/dialog/${encodeURIComponent(id)}`, {
    method: "POST",
    credentials: "same-origin",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ value }),
  });
  if (!response.ok) throw new Error(`HTTP ${response.status} answering dialog ${id}`);
}

/** Hands one file the user picked in the page to the core; answers its path there. */
export async function uploadFile(file: File): Promise<string> {
  const response = await fetch("/api/files", {
    method: "POST",
    credentials: "same-origin",
    headers: { "Content-Type": "application/octet-stream", "X-File-Name": encodeFileName(file.name) },
    body: file,
  });
  if (!response.ok) throw new Error(`HTTP ${response.status} uploading ${file.name}`);
  const body = (await response.json()) as { path: string };
  return body.path;
}

// Header values must be ISO-8859-1; names outside it are sent percent-encoded.
function encodeFileName(name: string): string {
  return /^[\x20-\x7e]*$/.test(name) ? name : encodeURIComponent(name);
}

// ---------------------------------------------------------------------------
// Connection

function parse(event: Event): unknown {
  return JSON.parse((event as MessageEvent<string>).data);
}

let connected = false;

/** Opens the event stream and loads the state; a reconnect reloads the state. */
export function connectBridge(): void {
  if (connected) return;
  connected = true;

  const refetch = () => {
    fetchAllState().catch((error: unknown) => console.error("Loading the state failed:", error));
  };

  const events = new EventSource("/api/events", { withCredentials: true });
  events.addEventListener("open", refetch);
  events.addEventListener("state", (event) => {
    const { area, value } = parse(event) as { area: string; value: unknown };
    applyStateEvent(area, value);
  });
  events.addEventListener("dialog", (event) => dialogEvents.emit(parse(event) as DialogRequest));
  events.addEventListener("drag", (event) => dragEvents.emit(parse(event) as DragEvent));
  events.addEventListener("restart", () => window.location.reload());
  // The EventSource retries by itself; the next "open" refetches everything
  // that may have changed meanwhile.
  refetch();
}
