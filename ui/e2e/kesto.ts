// Starts the real kesto executable in browser mode (the same launcher as the fault-injection
// run) and opens it in headless Chromium. Shared by the end-to-end test files.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type Browser, type FileChooser, type Locator, type Page } from "playwright-core";
import { Kesto } from "../../tests/faults/kesto_process.mjs";

// Without the background-networking flags Chromium keeps trying to reach the
// network, which this machine refuses.
const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export interface KestoSession {
  /** The printed address; its fragment carries the run's token. */
  url: string;
  /** The run's token, as the page sends it. */
  token: string;
  /** The kesto process, with the bridge calls from outside the page. */
  kesto: Kesto;
  page: Page;
  /** Console errors and uncaught exceptions of the page, e.g. policy violations. */
  pageErrors: string[];
  /** The data directory of this run; removed by close() unless the caller gave it. */
  dataDir: string;
  /**
   * Loads the page anew from the printed address. A plain reload comes back
   * without the token, which the page keeps in memory only.
   */
  reload: () => Promise<void>;
  /** Runs an operation through the bridge from inside the page, with the token, as the page does. */
  op: (name: string, args?: unknown) => Promise<{ ok: boolean; result?: unknown; error?: string }>;
  /** GETs a bridge path from inside the page with the token; the answer's JSON. */
  get: (path: string) => Promise<unknown>;
  /**
   * The next file chooser the page opens. Choosers are caught from the page's start: a
   * waitForEvent set up just before the key that opens one switches the interception on
   * too late now and then, and the chooser is lost.
   */
  nextFileChooser: () => Promise<FileChooser>;
  close: () => Promise<void>;
}

export interface StartOptions {
  /** A data directory the caller prepared and removes itself; else a fresh one. */
  dataDir?: string;
  /** Command-line arguments as bytes: Linux file names need not be UTF-8. */
  args?: Buffer[];
}

/** `env` adds to or overrides kesto's environment, e.g. the base address of a fake service. */
export async function startKesto(env: Record<string, string> = {}, options: StartOptions = {}): Promise<KestoSession> {
  const bin = process.env.KESTO_BIN;
  if (!bin) throw new Error("Set KESTO_BIN to the kesto executable to run the end-to-end tests");

  const ownDataDir = options.dataDir === undefined;
  const dataDir = options.dataDir ?? mkdtempSync(join(tmpdir(), "kesto-e2e-"));
  let kesto: Kesto | undefined;
  let browser: Browser | undefined;
  const close = async () => {
    await browser?.close();
    await kesto?.stop();
    if (ownDataDir) rmSync(dataDir, { recursive: true, force: true });
  };

  try {
    kesto = await Kesto.start(bin, dataDir, env, { args: options.args ?? [] });
    const { url, token } = kesto;
    // launch() gives every run a fresh, temporary profile of its own.
    browser = await chromium.launch({
      executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
      headless: true,
      args: CHROMIUM_ARGS,
    });
    const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    // A missing element fails its test well within the test's own time limit.
    page.setDefaultTimeout(15_000);
    const pageErrors: string[] = [];
    page.on("console", (message) => {
      if (message.type() === "error") pageErrors.push(message.text());
    });
    page.on("pageerror", (error) => pageErrors.push(error.message));
    const choosers: FileChooser[] = [];
    const chooserWaiters: ((chooser: FileChooser) => void)[] = [];
    page.on("filechooser", (chooser) => {
      const waiter = chooserWaiters.shift();
      if (waiter) waiter(chooser);
      else choosers.push(chooser);
    });
    const nextFileChooser = () => {
      const caught = choosers.shift();
      if (caught) return Promise.resolve(caught);
      return new Promise<FileChooser>((resolve, reject) => {
        const timer = setTimeout(() => {
          chooserWaiters.splice(chooserWaiters.indexOf(waiter), 1);
          reject(new Error("No file chooser opened within 15 s"));
        }, 15_000);
        const waiter = (chooser: FileChooser) => {
          clearTimeout(timer);
          resolve(chooser);
        };
        chooserWaiters.push(waiter);
      });
    };
    await page.goto(url);
    const reload = async () => {
      // Going to the same address with its fragment would only scroll, not load.
      await page.goto("about:blank");
      await page.goto(url);
    };
    const op = (name: string, args: unknown = {}) =>
      page.evaluate(
        async ({ t, body }) => {
          const response = await fetch("/api/op", {
            method: "POST",
            headers: { "Content-Type": "application/json", Authorization: `Bearer ${t}` },
            body: JSON.stringify(body),
          });
          return (await response.json()) as { ok: boolean; result?: unknown; error?: string };
        },
        { t: token, body: { op: name, args } },
      );
    const get = (path: string) =>
      page.evaluate(
        async ({ t, p }) => {
          const response = await fetch(p, { headers: { Authorization: `Bearer ${t}` } });
          if (!response.ok) throw new Error(`HTTP ${response.status} for ${p}`);
          return (await response.json()) as unknown;
        },
        { t: token, p: path },
      );
    return { url, token, kesto, page, pageErrors, dataDir, reload, op, get, nextFileChooser, close };
  } catch (error) {
    await close();
    throw error;
  }
}

/** The sidebar's entry for a page. */
export const navEntry = (page: Page, label: string) =>
  page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: label, exact: true });

/** Waits until the splash has given way to the page. */
export const booted = (page: Page) => page.locator("#boot").waitFor({ state: "detached" });

/**
 * A list box's trigger by its label. The trigger's name is the chosen value followed by the
 * label ("Groceries Category"), so that a screen reader reads both.
 */
export const picker = (scope: Page | Locator, label: string) =>
  scope.getByRole("button", { name: new RegExp(`(^|\\s)${label.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`) });
