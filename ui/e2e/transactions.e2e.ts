import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { startKesto, navEntry, booted, picker, type KestoSession } from "./kesto";

let session: KestoSession;
let page: Page;

beforeAll(async () => {
  session = await startKesto();
  page = session.page;
  await booted(page);
  await navEntry(page, "Transactions").click();
});

afterAll(async () => {
  await session?.close();
});

const rows = () => page.getByTestId("transaction-row");
const dialog = () => page.getByRole("dialog");

async function pick(label: string, option: string, scope = page.locator("body")) {
  await picker(scope, label).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

async function addTransaction(merchant: string, amount: string, kind: "Expense" | "Income", category?: string) {
  await dialog().getByPlaceholder("e.g. Starbucks").fill(merchant);
  await dialog().getByPlaceholder("0.00").fill(amount);
  if (kind === "Income") await dialog().getByRole("radio", { name: "Income", exact: true }).click();
  if (category) await pick("Category", category, dialog());
  await dialog().getByRole("button", { name: "Save", exact: true }).click();
  await dialog().waitFor({ state: "detached" });
}

/** Parses CSV text with quoted fields, doubled quotes and CRLF records. */
function parseCsv(text: string): string[][] {
  const records: string[][] = [];
  let field = "";
  let record: string[] = [];
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i]!;
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        field += '"';
        i++;
      } else if (c === '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c === '"') {
      quoted = true;
    } else if (c === ",") {
      record.push(field);
      field = "";
    } else if (c === "\r" && text[i + 1] === "\n") {
      record.push(field);
      records.push(record);
      record = [];
      field = "";
      i++;
    } else {
      field += c;
    }
  }
  record.push(field);
  records.push(record);
  return records;
}

describe("the transactions page", () => {
  it("starts empty and adds transactions by hand", async () => {
    await page.getByText("No transactions yet").waitFor();
    await page.getByRole("button", { name: "Add a transaction manually" }).click();
    await dialog().getByText("Add Transaction").first().waitFor();
    await addTransaction('Joe\'s "Coffee", Inc', "4.50", "Expense");
    await page.getByRole("button", { name: "Add Transaction" }).click();
    await addTransaction("ACME Payroll", "3000", "Income", "Income");
    await expect.poll(() => rows().count()).toBe(2);
    const summary = page.locator('[aria-label="Summary"]');
    await expect.poll(() => summary.first().innerText()).toContain("$3,000.00");
    await expect.poll(() => summary.first().innerText()).toContain("-$4.50");
  });

  it("edits a row and stores the rule the prompt offers", async () => {
    const coffee = rows().filter({ hasText: "Coffee" });
    await coffee.hover();
    await coffee.getByRole("button", { name: "Edit" }).click();
    await dialog().getByText("Edit Transaction").first().waitFor();
    await pick("Category", "Dining", dialog());
    await dialog().getByRole("button", { name: "Save Changes" }).click();
    await dialog().waitFor({ state: "detached" });
    await page.getByText("Always categorize").waitFor();
    await page.getByRole("button", { name: "Yes", exact: true }).click();
    await page.getByText("Always categorize").waitFor({ state: "detached" });
    const state = (await session.get("/api/state/transactions")) as { merchantRules: { categoryId: string }[] };
    expect(state.merchantRules.map((r: { categoryId: string }) => r.categoryId)).toContain("dining");
    await expect.poll(() => coffee.innerText()).toContain("Dining");
  });

  it("filters with chips and walks back with Previous Filters", async () => {
    await page.getByRole("button", { name: "More filters" }).click();
    await pick("Type", "Expenses");
    await expect.poll(() => rows().count()).toBe(1);
    const chip = page.getByText("Type: Expenses");
    await chip.waitFor();

    // The chart's category click saves the current filters first.
    for (const op of ["transactions/pushFilterHistory", "transactions/resetFilters"]) {
      expect(await session.op(op)).toMatchObject({ ok: true });
    }
    await expect.poll(() => rows().count()).toBe(2);
    await page.getByRole("button", { name: "Previous Filters" }).click();
    await expect.poll(() => rows().count()).toBe(1);
    await page.getByRole("button", { name: "Remove filter Type: Expenses" }).click();
    await expect.poll(() => rows().count()).toBe(2);
  });

  it("deletes a row and brings it back with Undo", async () => {
    const payroll = rows().filter({ hasText: "ACME Payroll" });
    await payroll.hover();
    await payroll.getByRole("button", { name: "Delete" }).click();
    await page.getByText("Are you sure you want to delete this transaction?").waitFor();
    await dialog().getByRole("button", { name: "Delete", exact: true }).click();
    await page.getByText("Transaction deleted").waitFor();
    await expect.poll(() => rows().count()).toBe(1);
    await page.getByRole("button", { name: "Undo", exact: true }).click();
    await expect.poll(() => rows().count()).toBe(2);
    await page.getByText("Transaction deleted").waitFor({ state: "detached" });
  });

  it("exports the shown rows as CSV", async () => {
    await page.getByRole("button", { name: "Export CSV" }).click();
    await dialog().getByRole("button", { name: "Save", exact: true }).click();
    const file = join(session.dataDir, "exports", "transactions.csv");
    await expect.poll(() => {
      try {
        return readFileSync(file, "utf8").length;
      } catch {
        return 0;
      }
    }).toBeGreaterThan(0);
    const bytes = readFileSync(file);
    expect(bytes[0]).not.toBe(0xef); // no byte-order mark
    const records = parseCsv(bytes.toString("utf8"));
    expect(records[0]).toEqual(["Date", "Merchant", "Description", "Category", "Amount", "Account", "Tags", "Notes"]);
    const shown = await rows().evaluateAll((elements) => elements.map((e) => e.textContent ?? ""));
    expect(records.slice(1).map((r) => r[1])).toEqual(
      shown.map((text) => (text.includes("ACME") ? "ACME Payroll" : 'Joe\'s "Coffee", Inc')),
    );
    expect(records.slice(1).map((r) => [r[3], r[4]])).toEqual(
      shown.map((text) => (text.includes("ACME") ? ["Income", "3000"] : ["Dining", "-4.5"])),
    );
  });
});
