// One run of the real kesto executable in browser mode on a given data directory, and the
// bridge calls the page makes: operations, uploads and the answers to in-page dialogs. Shared
// by the fault-injection run and the end-to-end tests (which start the page on top of it).
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import http from "node:http";

const READY_LINE = /Kesto is running at http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]+)\s/;
const KEEP_OUTPUT = 16_384;

// One request on its own connection: kept-alive connections would hold up kesto's shutdown.
function request(url, { method = "GET", headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers, agent: false }, (response) => {
      const chunks = [];
      response.on("data", (chunk) => chunks.push(chunk));
      response.on("end", () => {
        const text = Buffer.concat(chunks).toString();
        resolve({ status: response.statusCode, json: () => JSON.parse(text) });
      });
      response.on("error", reject);
    });
    req.on("error", reject);
    req.end(body);
  });
}

// A printf format that writes exactly these bytes.
function printfFormat(bytes) {
  const plain = (b) => b >= 0x20 && b < 0x7f && b !== 0x25 && b !== 0x5c && b !== 0x27;
  return [...bytes].map((b) => (plain(b) ? String.fromCharCode(b) : `\\${b.toString(8).padStart(3, "0")}`)).join("");
}

// The command line that runs kesto with these byte arguments. Node passes arguments as UTF-8
// text, but Linux file names need not be, so byte arguments go through the shell's printf;
// exec keeps kesto the process that is stopped and killed.
function commandLine(bin, byteArgs) {
  if (byteArgs.length === 0) return [bin, []];
  const quoted = byteArgs.map((arg) => `"$(printf '${printfFormat(arg)}')"`);
  return ["/bin/sh", ["-c", `exec "$0" ${quoted.join(" ")}`, bin]];
}

export class Kesto {
  /**
   * Starts kesto and waits for its ready line. `args` are command-line arguments as bytes.
   * With `slowRenamesMs`, kesto runs under strace, which holds every rename for that long after
   * it happened: the moments between a rename and the step after it, when a crash does the most
   * harm, grow wide enough for a random kill.
   */
  static start(bin, dataDir, env = {}, { slowRenamesMs = 0, args = [] } = {}) {
    const renames = "rename,renameat,renameat2";
    const [program, programArgs] = commandLine(bin, args);
    const [command, commandArgs] =
      slowRenamesMs > 0
        ? ["strace", ["-f", "-qq", "--seccomp-bpf", "-o", "/dev/null", "-e", `trace=${renames}`,
            "-e", `inject=${renames}:delay_exit=${Math.round(slowRenamesMs * 1000)}`, program, ...programArgs]]
        : [program, programArgs];
    const child = spawn(command, commandArgs, {
      env: {
        ...process.env,
        KESTO_NO_WINDOW: "1",
        KESTO_DATA_DIR: dataDir,
        KESTO_PORT: "0",
        KESTO_CREDENTIAL_STORE: "memory",
        ...env,
      },
      stdio: ["ignore", "pipe", "pipe"],
    });
    const kesto = new Kesto(child, slowRenamesMs > 0);
    return new Promise((resolve, reject) => {
      let stdout = "";
      child.stdout.on("data", (chunk) => {
        stdout += chunk.toString();
        const match = READY_LINE.exec(stdout);
        if (match && !kesto.port) {
          kesto.port = Number(match[1]);
          kesto.token = match[2];
          resolve(kesto);
        }
      });
      child.once("error", reject);
      child.once("exit", (code, signal) => {
        if (!kesto.port) reject(new Error(`kesto ended before it was ready (${code ?? signal}):\n${kesto.output}`));
      });
    });
  }

  constructor(child, traced) {
    this.child = child;
    this.traced = traced;
    this.port = 0;
    this.token = "";
    this.output = "";
    this.exited = new Promise((resolve) => child.once("exit", () => resolve()));
    child.stderr.on("data", (chunk) => {
      this.output = (this.output + chunk.toString()).slice(-KEEP_OUTPUT);
    });
  }

  get base() {
    return `http://127.0.0.1:${this.port}`;
  }

  /** The address kesto printed: the page's, with the run's token in its fragment. */
  get url() {
    return `${this.base}/#token=${this.token}`;
  }

  headers(extra = {}) {
    return { Authorization: `Bearer ${this.token}`, ...extra };
  }

  /** Posts an operation on a connection of its own; the HTTP answer, unread. */
  post(name, args = {}) {
    return request(`${this.base}/api/op`, {
      method: "POST",
      headers: this.headers({ "Content-Type": "application/json" }),
      body: JSON.stringify({ op: name, args }),
    });
  }

  /** The operation's result; throws with the operation's error text. */
  async op(name, args = {}) {
    const body = (await this.post(name, args)).json();
    if (!body.ok) throw new Error(`${name} failed: ${JSON.stringify(body.error)}`);
    return body.result;
  }

  async state(area) {
    const response = await request(`${this.base}/api/state/${area}`, { headers: this.headers() });
    if (response.status !== 200) throw new Error(`state ${area}: HTTP ${response.status}`);
    return response.json();
  }

  /** Uploads bytes as the page does with a dropped or picked file; gives the stored path. */
  async upload(name, bytes) {
    const response = await request(`${this.base}/api/files`, {
      method: "POST",
      headers: this.headers({ "Content-Type": "application/octet-stream", "X-File-Name": name }),
      body: bytes,
    });
    if (response.status !== 200) throw new Error(`upload of ${name}: HTTP ${response.status}`);
    return response.json().path;
  }

  async answerDialog(id, value) {
    const response = await request(`${this.base}/api/dialog/${id}`, {
      method: "POST",
      headers: this.headers({ "Content-Type": "application/json" }),
      body: JSON.stringify({ value }),
    });
    if (response.status !== 200) throw new Error(`dialog answer: HTTP ${response.status}`);
  }

  /**
   * Listens to the event stream for in-page dialogs. `next(kind)` waits for the next dialog
   * of that kind; `close()` ends the stream.
   */
  dialogs() {
    const waiting = [];
    const seen = [];
    let buffer = "";
    const deliver = (dialog) => {
      const i = waiting.findIndex((w) => w.kind === dialog.kind);
      if (i >= 0) waiting.splice(i, 1)[0].resolve(dialog);
      else seen.push(dialog);
    };
    const events = http.get(`${this.base}/api/events`, { headers: this.headers(), agent: false }, (response) => {
      response.on("data", (chunk) => {
        buffer += chunk.toString();
        let end;
        while ((end = buffer.indexOf("\n\n")) >= 0) {
          const frame = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          if (!frame.startsWith("event: dialog\n")) continue;
          deliver(JSON.parse(frame.slice(frame.indexOf("data: ") + 6)));
        }
      });
      response.on("error", () => {});
    });
    events.on("error", () => {});
    return {
      next: (kind) => {
        const i = seen.findIndex((d) => d.kind === kind);
        if (i >= 0) return Promise.resolve(seen.splice(i, 1)[0]);
        return new Promise((resolve) => waiting.push({ kind, resolve }));
      },
      close: () => events.destroy(),
    };
  }

  /** The kesto process itself: under strace, the tracer's only child. */
  pid() {
    if (!this.traced) return this.child.pid;
    const children = readFileSync(`/proc/${this.child.pid}/task/${this.child.pid}/children`, "utf8").trim();
    return Number(children.split(/\s+/)[0]);
  }

  async kill() {
    // strace ends once its tracee is gone.
    this.signal("SIGKILL");
    await this.exited;
  }

  async stop() {
    this.signal("SIGTERM");
    await this.exited;
  }

  /** Signals kesto unless it has already ended (a test may have ended it). */
  signal(name) {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    process.kill(this.pid(), name);
  }
}
