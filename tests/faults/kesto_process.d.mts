// Types of kesto_process.mjs for the TypeScript end-to-end tests.
import type { ChildProcess } from "node:child_process";

export interface HttpAnswer {
  status: number;
  json: () => any;
}

export interface InPageDialog {
  id: string;
  kind: string;
  [field: string]: unknown;
}

export interface StartOptions {
  /** Holds every rename this long (kesto runs under strace). */
  slowRenamesMs?: number;
  /** Command-line arguments as bytes: Linux file names need not be UTF-8. */
  args?: Buffer[];
}

export class Kesto {
  static start(bin: string, dataDir: string, env?: Record<string, string>, options?: StartOptions): Promise<Kesto>;
  readonly child: ChildProcess;
  port: number;
  token: string;
  /** The last part of kesto's standard error. */
  output: string;
  readonly exited: Promise<void>;
  readonly base: string;
  readonly url: string;
  headers(extra?: Record<string, string>): Record<string, string>;
  post(name: string, args?: unknown): Promise<HttpAnswer>;
  op(name: string, args?: unknown): Promise<unknown>;
  state(area: string): Promise<unknown>;
  upload(name: string, bytes: Buffer): Promise<string>;
  answerDialog(id: string, value: unknown): Promise<void>;
  dialogs(): { next: (kind: string) => Promise<InPageDialog>; close: () => void };
  pid(): number;
  kill(): Promise<void>;
  stop(): Promise<void>;
  signal(name: NodeJS.Signals): void;
}
