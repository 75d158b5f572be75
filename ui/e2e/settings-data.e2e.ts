import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { startKesto, navEntry, picker, type KestoSession } from "./kesto";

let kesto: KestoSession;
let page: Page;
let scratch: string;

const dialog = () => page.getByRole("dialog");
const card = (title: string) => page.locator("section").filter({ has: page.getByRole("heading", { name: title, exact: true }) });

async function totalTransactions(): Promise<string> {
  const row = card("Data Management").locator("dt", { hasText: "Total transactions" }).locator("xpath=following-sibling::dd[1]");
  return (await row.textContent()) ?? "";
}

async function waitForTotal(expected: string) {
  await expect.poll(totalTransactions, { timeout: 15_000 }).toBe(expected);
}

// Adds a transaction straight through the bridge, as the Transactions page would.
async function addTransaction(merchant: string) {
  const answer = await kesto.op("transactions/addManualTransaction", {
    date: "2026-01-05",
    merchant,
    description: "",
    amount: -12.5,
    category: "groceries",
    notes: "",
    reimbursedAmount: 0,
  });
  expect(answer.ok, answer.error).toBe(true);
}

async function openSettings() {
  await navEntry(page, "Settings").click();
  await page.getByRole("heading", { level: 1, name: "Settings", exact: true }).waitFor();
}

// Restore and erase reload the page into a fresh start-up.
async function reloadAfter(action: () => Promise<void>) {
  const reloaded = page.waitForEvent("load");
  await action();
  await reloaded;
  await page.getByRole("heading", { level: 1, name: "Settings", exact: true }).waitFor();
}

async function importBackup(file: string) {
  await page.getByRole("button", { name: "Import Backup", exact: true }).click();
  await dialog().getByLabel("File", { exact: true }).setInputFiles(file);
  await dialog().getByRole("button", { name: "Open", exact: true }).click();
  await dialog().getByText("This will replace all current data. Are you sure?").waitFor();
  await dialog().getByRole("button", { name: "OK", exact: true }).click();
}

beforeAll(async () => {
  kesto = await startKesto();
  page = kesto.page;
  scratch = mkdtempSync(join(tmpdir(), "kesto-e2e-files-"));
  await openSettings();
});

afterAll(async () => {
  await kesto?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

describe("Settings page data flows", () => {
  it("shows the five sections in order", async () => {
    const titles = await page.locator("section h2").allTextContents();
    expect(titles).toEqual(["AI Provider", "Currency", "Data Management", "Updates", "About"]);
    await card("About").getByText("Kesto — AI-powered budget tracking. Your data stays on your device.").waitFor();
  });

  it("changes the base currency and says what it means", async () => {
    await picker(page, "Base Currency").click();
    await page.getByRole("searchbox", { name: "Search currencies…" }).fill("euro");
    await page.getByRole("option", { name: "EUR — Euro (€)", exact: true }).click();
    await page
      .getByText(
        "Base currency set to EUR. Amounts already stored keep the values they were imported with and are not converted. Statements imported from now on are converted to EUR.",
      )
      .waitFor();
    expect(await picker(page, "Base Currency").textContent()).toContain("EUR — Euro (€)");
  });

  it("exports a backup and restores it through the in-page dialogs", async () => {
    await addTransaction("Before backup");
    await kesto.reload(); // the figures are read when the page opens
    await waitForTotal("1");

    await page.getByRole("button", { name: "Export Backup", exact: true }).click();
    const nameField = dialog().getByLabel("File name");
    expect(await nameField.inputValue()).toBe("kesto-backup.db");
    await dialog().getByRole("button", { name: "Save", exact: true }).click();
    const backup = join(kesto.dataDir, "exports", "kesto-backup.db");
    await expect.poll(() => existsSync(backup)).toBe(true);

    await addTransaction("After backup");
    await kesto.reload();
    await waitForTotal("2");

    await reloadAfter(() => importBackup(backup));
    await waitForTotal("1");
  });

  it("refuses a file that is no backup and keeps the data", async () => {
    const notes = join(scratch, "notes.db");
    writeFileSync(notes, "Date,Merchant\n2026-01-01,Shop\n");
    await importBackup(notes);
    await page.getByText("Could not restore the backup. Your existing data is unchanged.").waitFor();
    await kesto.reload();
    await waitForTotal("1");
  });

  it("erases all data only after exactly DELETE is typed", async () => {
    await page.getByText("Permanently delete all data. This cannot be undone.").waitFor();
    await page.getByRole("button", { name: "Clear All Data", exact: true }).click();
    await page.getByText("Type DELETE to confirm").waitFor();
    const field = page.getByPlaceholder("DELETE");
    const erase = page.getByRole("button", { name: "Clear All Data", exact: true });
    expect(await erase.isDisabled()).toBe(true);
    await field.fill("delete");
    expect(await erase.isDisabled()).toBe(true);
    await field.fill("DELETE ");
    expect(await erase.isDisabled()).toBe(true);
    await field.fill("DELETE");
    expect(await erase.isDisabled()).toBe(false);

    await reloadAfter(() => erase.click());
    await waitForTotal("0");
    // The base currency is a setting: erasing data keeps it.
    expect(await picker(page, "Base Currency").textContent()).toContain("EUR");
    expect(kesto.pageErrors).toEqual([]);
  });
});
