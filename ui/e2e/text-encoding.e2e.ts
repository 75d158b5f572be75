// Text whose bytes are not UTF-8: a merchant stored in the database (as a restored backup
// may hold) and a statement file name given on the command line (Linux file names are
// bytes). Both must reach the page as text with U+FFFD, and every page must still work.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { startKesto, navEntry, booted, type KestoSession } from "./kesto";
import { textPdf } from "../../tests/faults/pdf.mjs";

let workDir: string;
let session: KestoSession;
let page: Page;

const LATIN1_E = Buffer.from([0xe9]);

beforeAll(async () => {
  workDir = mkdtempSync(join(tmpdir(), "kesto-e2e-text-"));
  const dataDir = join(workDir, "data");
  mkdirSync(dataDir);

  // A first run lays out the database; the merchant is then written behind its back.
  const first = await startKesto({}, { dataDir });
  await booted(first.page);
  await first.close();
  execFileSync("sqlite3", [
    join(dataDir, "kesto.db"),
    "INSERT INTO transactions (id, date, merchant, merchant_normalized, amount, category, created_at, updated_at) " +
      "VALUES ('t-latin1', '2024-03-05', CAST(X'436166e9204e6f7264' AS TEXT), CAST(X'434146c9204e4f5244' AS TEXT), " +
      "-12.5, 'dining', '2024-03-05T10:00:00Z', '2024-03-05T10:00:00Z')",
  ]);

  const pdfPath = Buffer.concat([Buffer.from(join(workDir, "relev")), LATIN1_E, Buffer.from(".pdf")]);
  writeFileSync(pdfPath, textPdf(["Northwind Bank statement", "03/02 CORNER GROCER 42.17"]));

  session = await startKesto({}, { dataDir, args: [pdfPath] });
  page = session.page;
  await booted(page);
});

afterAll(async () => {
  await session?.close();
  if (workDir) rmSync(workDir, { recursive: true, force: true });
});

const nav = (name: string) => navEntry(page, name);

const op = (name: string, args: unknown) => session.op(name, args);

describe("text that is not UTF-8", () => {
  it("serves every state area", async () => {
    const state = (await session.get("/api/state")) as Record<string, unknown>;
    expect(Object.keys(state)).toEqual(expect.arrayContaining(["transactions", "import", "navigation"]));
  });

  it("shows the stored merchant on the Transactions page", async () => {
    await nav("Transactions").click();
    const row = page.getByTestId("transaction-row").filter({ hasText: "Caf\uFFFD Nord" });
    await row.waitFor();
    expect(await page.getByTestId("transaction-row").count()).toBe(1);
  });

  it("shows the file from the command line on the Import page", async () => {
    // The queue shows once there is a key to read statements with.
    expect((await op("settings/save", { apiKey: "sk-ant-test-key" })).ok).toBe(true);
    expect((await op("settings/load", {})).ok).toBe(true);
    await nav("Import").click();
    await page.getByTestId("import-file").filter({ hasText: "relev\uFFFD.pdf" }).waitFor();
  });

  it("raised no page errors", () => {
    expect(session.pageErrors).toEqual([]);
  });
});
