import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { startKesto, navEntry, booted, picker, type KestoSession } from "./kesto";
import { INVALID_KEY, startJsonService, textMessage, type JsonService } from "../../tests/faults/fake_services.mjs";
import { textPdf } from "../../tests/faults/pdf.mjs";

const KEY = "sk-ant-e2e-import-5b2d1f";

// What the fake model reads out of each statement, keyed by a word of its text.
const NORTHWIND = {
  institution: "Northwind Bank",
  accountLastFour: "1234",
  periodStart: "2024-03-01",
  periodEnd: "2024-03-31",
  openingBalance: 1000,
  closingBalance: 3420.03,
  transactions: [
    { date: "2024-03-02", merchant: "Fresh Market", description: "", amount: -42.17, category: "Groceries", confidence: 0.95 },
    { date: "2024-03-05", merchant: "Coffee Corner", description: "Latte", amount: -4.5, category: "Dining", confidence: 0.55 },
    { date: "2024-03-09", merchant: "Fresh Market", description: "", amount: -18.3, category: "Groceries", confidence: 0.9 },
    { date: "2024-03-15", merchant: "City Parking", description: "Garage", amount: -12, category: "Transportation", confidence: 0.92 },
    { date: "2024-03-25", merchant: "Payroll", description: "Salary", amount: 2500, category: "Income", confidence: 0.99 },
  ],
};
const CONTOSO = {
  institution: "Contoso Credit",
  accountLastFour: "9876",
  periodStart: "2024-04-01",
  periodEnd: "2024-04-30",
  openingBalance: 0,
  closingBalance: 61.99,
  transactions: [
    { date: "2024-04-03", merchant: "Book Nook", description: "", amount: -39.99, category: "Education", confidence: 0.9 },
    {
      date: "2024-04-10",
      merchant: "Cafe Paris",
      description: "",
      amount: -20,
      category: "Dining",
      confidence: 0.9,
      originalCurrency: "EUR",
      originalAmount: 20,
      amountSource: "foreign_only",
    },
  ],
};

// A statement the fake model reads out slowly, a row at a time.
const LONG = {
  ...CONTOSO,
  transactions: Array.from({ length: 60 }, (_, i) => ({
    date: `2024-04-${String((i % 28) + 1).padStart(2, "0")}`,
    merchant: `Long Shop ${i}`,
    description: "",
    amount: -(i + 1),
    category: "Shopping",
    confidence: 0.9,
  })),
};

function statementLines(bank: string, lines: string[]): string[] {
  return [`${bank} MONTHLY STATEMENT`, "Statement of account for the period shown below", ...lines, "End of statement"];
}

interface Fakes {
  service: JsonService;
  extractions: string[];
  /** While set, extraction replies wait until it is called. */
  hold: { release: (() => void) | null; gate: Promise<void> | null };
}

// The Messages API and the exchange-rate service in one server on 127.0.0.1.
async function startFakes(): Promise<Fakes> {
  const fakes: Fakes = { service: undefined as never, extractions: [], hold: { release: null, gate: null } };
  fakes.service = await startJsonService(async (request, reply) => {
    if (request.method === "POST" && request.path === "/v1/messages") {
      if (request.headers["x-api-key"] !== KEY) {
        reply(401, INVALID_KEY);
        return;
      }
      if (request.body.includes("LONGSTMT")) {
        await reply(200, textMessage(JSON.stringify(LONG)), { chunk: 30, delayMs: 100 });
        return;
      }
      const statement = request.body.includes("NORTHWIND") ? NORTHWIND : request.body.includes("CONTOSO") ? CONTOSO : null;
      if (!statement) {
        reply(200, textMessage("ok"));
        return;
      }
      fakes.extractions.push(statement.institution);
      if (fakes.hold.gate) await fakes.hold.gate;
      reply(200, textMessage(JSON.stringify(statement)));
      return;
    }
    if (request.method === "GET" && request.path === "/v1/models") {
      const model = {
        type: "model",
        id: "claude-sonnet-5",
        display_name: "Claude Sonnet 5",
        created_at: "2026-01-01T00:00:00Z",
        capabilities: { structured_outputs: { supported: true } },
      };
      reply(200, { data: [model], has_more: false, first_id: model.id, last_id: model.id });
      return;
    }
    const rateDate = /^\/(\d{4}-\d{2}-\d{2})$/.exec(request.path);
    if (request.method === "GET" && rateDate && request.url.searchParams.get("from") === "EUR") {
      reply(200, { amount: 1, base: "EUR", date: rateDate[1], rates: { [request.url.searchParams.get("to") ?? "USD"]: 1.1 } });
      return;
    }
    reply(404, { message: "not found" });
  });
  return fakes;
}

function holdExtractions(fakes: Fakes): void {
  fakes.hold.gate = new Promise((resolve) => {
    fakes.hold.release = () => {
      fakes.hold.gate = null;
      resolve();
    };
  });
}

let fakes: Fakes;
let session: KestoSession;
let page: Page;
let workDir: string;
const pdfs: Record<"northwind" | "contoso" | "locked" | "long", Buffer> = {} as never;

beforeAll(async () => {
  workDir = mkdtempSync(join(tmpdir(), "kesto-import-e2e-"));
  pdfs.northwind = textPdf(
    statementLines("NORTHWIND BANK", [
      "03/02 FRESH MARKET 42.17",
      "03/05 COFFEE CORNER LATTE 4.50",
      "03/09 FRESH MARKET 18.30",
      "03/15 CITY PARKING GARAGE 12.00",
      "03/25 PAYROLL SALARY 2,500.00",
    ]),
  );
  pdfs.long = textPdf(statementLines("LONGSTMT BANK", ["04/01 LONG SHOP 1.00", "04/02 LONG SHOP 2.00"]));
  pdfs.contoso = textPdf(statementLines("CONTOSO CREDIT", ["04/03 BOOK NOOK 39.99", "04/10 CAFE PARIS EUR 20.00"]));
  const plain = join(workDir, "plain.pdf");
  const locked = join(workDir, "locked.pdf");
  writeFileSync(plain, textPdf(statementLines("FABRIKAM SAVINGS", ["05/01 INTEREST 1.00"])));
  execFileSync("qpdf", ["--encrypt", "user", "owner", "256", "--", plain, locked]);
  pdfs.locked = readFileSync(locked);

  fakes = await startFakes();
  session = await startKesto({ KESTO_ANTHROPIC_BASE_URL: fakes.service.baseUrl, KESTO_FRANKFURTER_BASE_URL: fakes.service.baseUrl });
  page = session.page;
  await booted(page);
});

afterAll(async () => {
  fakes?.hold.release?.();
  await session?.close();
  await fakes?.service.close();
  if (workDir) rmSync(workDir, { recursive: true, force: true });
});

const nav = (name: string) => navEntry(page, name);
const button = (name: string, scope: Page | Locator = page) => scope.getByRole("button", { name, exact: true });
const fileRows = () => page.getByTestId("import-file");
const fileRow = (name: string) => fileRows().filter({ hasText: name });
const reviewRow = (merchant: string) => page.locator(`[data-testid="review-row"][data-merchant="${merchant}"]`);

async function op(name: string, args: unknown): Promise<unknown> {
  return session.op(name, args);
}

/** Drags files from outside the window onto the page and drops them, as a browser would. */
async function dropFiles(files: { name: string; bytes: Buffer }[], target: Locator): Promise<void> {
  const transfer = await page.evaluateHandle((list) => {
    const data = new DataTransfer();
    for (const file of list) {
      const bytes = Uint8Array.from(atob(file.base64), (c) => c.charCodeAt(0));
      data.items.add(new File([bytes], file.name, { type: "application/pdf" }));
    }
    return data;
  }, files.map((file) => ({ name: file.name, base64: file.bytes.toString("base64") })));
  await target.dispatchEvent("dragenter", { dataTransfer: transfer });
  await target.dispatchEvent("dragover", { dataTransfer: transfer });
  await target.dispatchEvent("drop", { dataTransfer: transfer });
}

async function pickOption(trigger: Locator, option: string): Promise<void> {
  await trigger.click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

describe("importing statements", () => {
  it("asks for an API key first and takes no PDF until there is one", async () => {
    await nav("Import").click();
    await page.getByRole("heading", { level: 1, name: "Import Statements" }).waitFor();
    await page.getByText("API key required", { exact: true }).waitFor();
    await page
      .getByText(
        "Kesto uses AI to read your PDF statements. Add your Anthropic API key in Settings to import them. " +
          "Bank files (CSV, OFX, QFX, QIF, CAMT.053) import without a key.",
      )
      .waitFor();
    // Bank files can come without a key; a PDF is turned away with the reason.
    await dropFiles([{ name: "northwind.pdf", bytes: pdfs.northwind }], page.getByTestId("drop-zone"));
    await page.getByText("PDF statements are read by the model and need your API key", { exact: false }).waitFor();
    expect(await fileRows().count()).toBe(0);
    await page.getByText("No statements imported yet").first().waitFor();

    await button("Open Settings").click();
    await page.getByLabel("API Key", { exact: true }).fill(KEY);
    await button("Test Key").click();
    await page.getByText("Valid ✓", { exact: true }).waitFor();
    await nav("Import").click();
    await page.getByTestId("drop-zone").waitFor();
    expect(await page.getByText("API key required", { exact: true }).count()).toBe(0);
    expect(await fileRows().count()).toBe(0);
  });

  it("queues dropped and picked PDFs, and reads them one after another", async () => {
    // A stored transaction that the March statement repeats.
    await op("transactions/addManualTransaction", {
      date: "2024-03-15",
      merchant: "City Parking",
      description: "",
      amount: -12,
      category: "transportation",
      notes: "",
      reimbursedAmount: 0,
    });

    const zone = page.getByTestId("drop-zone");
    const transfer = await page.evaluateHandle(() => {
      const data = new DataTransfer();
      data.items.add(new File(["x"], "a.pdf"));
      return data;
    });
    await zone.dispatchEvent("dragenter", { dataTransfer: transfer });
    await page.getByText("Drop files to import", { exact: true }).waitFor();
    await zone.dispatchEvent("dragleave", { dataTransfer: transfer });
    await page.getByText("Drop PDF statements here", { exact: true }).waitFor();

    await dropFiles(
      [
        { name: "northwind-march.pdf", bytes: pdfs.northwind },
        { name: "contoso-april.pdf", bytes: pdfs.contoso },
      ],
      zone,
    );
    const chooser = session.nextFileChooser();
    await button("Browse Files").click();
    await (await chooser).setFiles({ name: "locked.pdf", mimeType: "application/pdf", buffer: pdfs.locked });

    await expect.poll(() => fileRows().count()).toBe(3);
    expect(await fileRows().allTextContents()).toEqual([
      expect.stringContaining("northwind-march.pdf"),
      expect.stringContaining("contoso-april.pdf"),
      expect.stringContaining("locked.pdf"),
    ]);
    expect(await fileRow("northwind-march.pdf").textContent()).toContain(`${pdfs.northwind.length} B`);
    expect(await fileRow("locked.pdf").textContent()).toContain(`${(pdfs.locked.length / 1024).toFixed(1)} KB`);
    // Pending entries show no label while nothing runs, and can be removed.
    expect(await fileRow("locked.pdf").getByTestId("file-state").count()).toBe(0);
    expect(await button("Remove", fileRow("locked.pdf")).count()).toBe(1);

    await button("Process Statements").click();
    await page.getByRole("heading", { level: 1, name: "Review Imported Transactions" }).waitFor();
    expect(fakes.extractions).toEqual(["Northwind Bank", "Contoso Credit"]);
    await page.getByText("Statement 1 of 2", { exact: true }).waitFor();
  });

  it("reviews the first statement: account, category with a learned rule, reimbursement, duplicate", async () => {
    const summary = page.getByTestId("statement-summary");
    await expect.poll(() => summary.textContent()).toContain("$1,000.00");
    expect(await summary.textContent()).toContain("$3,420.03");
    expect(await page.getByTestId("review-row").count()).toBe(5);
    expect(await button("Save & Import").isDisabled()).toBe(true);
    await page.getByText("Select transactions to import", { exact: true }).waitFor();

    // A new account, named from the statement; the last four keep only digits.
    const account = page.getByTestId("account-box");
    await account.getByText("New", { exact: true }).waitFor();
    const lastFour = page.getByPlaceholder("Last 4 digits");
    expect(await lastFour.inputValue()).toBe("1234");
    await lastFour.fill("12ab345");
    expect(await lastFour.inputValue()).toBe("1234");
    await account.getByText("Northwind Bank •••1234", { exact: true }).waitFor();

    // A category change asks whether it applies to every row of the merchant.
    const firstMarket = reviewRow("Fresh Market").first();
    await pickOption(picker(firstMarket, "Category of Fresh Market"), "Shopping");
    const question = page.getByRole("dialog");
    await question.getByText("Fresh Market", { exact: true }).waitFor();
    expect(await question.textContent()).toContain("Apply this category to all Fresh Market transactions?");
    await button("Yes", question).click();
    await question.waitFor({ state: "detached" });
    await expect
      .poll(async () => (await reviewRow("Fresh Market").allTextContents()).map((t) => t.includes("Shopping")))
      .toEqual([true, true]);

    // Low confidence shows in amber; reimbursing the coffee.
    const coffee = reviewRow("Coffee Corner");
    expect(await coffee.textContent()).toContain("55%");
    await button("Mark reimbursed", coffee).click();
    await coffee.getByText("Reimbursed", { exact: true }).waitFor();
    // A corrected amount drops the reimbursement; it is marked again.
    await button("-$4.50", coffee).click();
    await coffee.getByLabel("Amount").fill("-5");
    await coffee.getByLabel("Amount").press("Enter");
    await button("-$5.00", coffee).waitFor();
    await button("Mark reimbursed", coffee).click();
    await coffee.getByText("Reimbursed", { exact: true }).waitFor();

    // The repeated parking charge starts skipped; it replaces the stored one.
    const parking = reviewRow("City Parking");
    await button("Duplicate · Skip", parking).click();
    const panel = page.getByRole("dialog", { name: "Possible duplicate" });
    await panel.getByText("Already in your transactions").waitFor();
    expect(await panel.textContent()).toContain("-$12.00");
    await panel.getByRole("radio", { name: /Replace existing/ }).click();
    await button("Duplicate · Replace existing", parking).waitFor();

    await page.getByRole("checkbox", { name: "Select all" }).click();
    await page.getByText("5 selected", { exact: true }).waitFor();
    // The rows are checked against the printed balances: they miss $2.50 (the coffee was
    // corrected to $5.00), and a deselected row adds to the gap and is named at once.
    const check = page.getByTestId("balance-check");
    await expect.poll(() => check.textContent()).toContain("Off by $2.50");
    await page.getByRole("checkbox", { name: "Select Payroll" }).click();
    await expect.poll(() => check.textContent()).toContain("Off by $2,497.50");
    expect(await check.textContent()).toContain("1 row you deselected ($2,500.00)");
    await page.getByRole("checkbox", { name: "Select Payroll" }).click();
    await expect.poll(() => check.textContent()).toContain("Off by $2.50");
    await page.getByText("5 selected", { exact: true }).waitFor();
    await button("Save & Import").click();
    const confirm = page.getByRole("dialog", { name: "Create a new account?" });
    expect(await confirm.textContent()).toContain("5 transactions will be filed under a new account: Northwind Bank •••1234.");
    await button("Create & Import", confirm).click();
    await page.getByText("Imported 5", { exact: true }).waitFor();
  });

  it("opens the second statement next; Escape leaves it, the list opens it again, Cancel discards it", async () => {
    await page.getByText("Statement 2 of 2", { exact: true }).waitFor();
    const cafe = reviewRow("Cafe Paris");
    await expect.poll(() => cafe.textContent()).toContain("€20.00 EUR @ 1.1000");
    expect(await cafe.textContent()).toContain("-$22.00");

    await page.keyboard.press("Escape");
    await page.getByRole("heading", { level: 1, name: "Import Statements" }).waitFor();
    const contoso = fileRow("contoso-april.pdf");
    expect(await contoso.textContent()).toContain("Contoso Credit");
    expect(await contoso.textContent()).toContain("2 transactions found");
    await contoso.getByText("Click to review", { exact: true }).click();
    await reviewRow("Cafe Paris").waitFor();
    await button("Cancel").click();
    await page.getByRole("heading", { level: 1, name: "Import Statements" }).waitFor();
    await expect.poll(() => fileRows().count()).toBe(0);
  });

  it("lists what was imported, by account and by date", async () => {
    const recent = page.getByTestId("recent-import");
    await expect.poll(() => recent.count()).toBe(1);
    const row = recent.first();
    expect(await row.textContent()).toContain("northwind-march.pdf");
    expect(await row.textContent()).toContain("Northwind Bank");
    expect(await row.textContent()).toContain("5 transactions");

    const group = page.getByTestId("account-group");
    expect(await group.count()).toBe(1);
    expect(await group.getByTestId("account-name").textContent()).toBe("Northwind Bank •••1234");
    expect(await group.textContent()).toContain("1 statement · 5 transactions");
    expect(await group.getByTestId("account-period").textContent()).toContain("Mar 1, 2024 — Mar 31, 2024");

    // Naming the account, then clearing the name with spaces only.
    await button("Enter account name", group).click();
    await page.getByPlaceholder("Enter account name").fill("Everyday card");
    await page.getByPlaceholder("Enter account name").press("Enter");
    await expect.poll(() => group.getByTestId("account-name").textContent()).toBe("Everyday card");
    await button("Enter account name", group).click();
    await page.getByPlaceholder("Enter account name").fill("   ");
    await button("Save", group).click();
    await expect.poll(() => group.getByTestId("account-name").textContent()).toBe("Northwind Bank •••1234");
  });

  it("re-imports a statement from the recent list into the queue", async () => {
    holdExtractions(fakes);
    const row = page.getByTestId("recent-import").first();
    await row.hover();
    await button("Re-import", row).click();
    // The stored rows stay until the new review is saved; the question says how many it replaces.
    const question = page.getByRole("dialog");
    await question.getByText("Re-import this statement? Its 5 transactions", { exact: false }).waitFor();
    await button("OK", question).click();
    await expect.poll(() => fileRows().count()).toBe(1);
    await fileRows().first().getByText("Parsing with AI…", { exact: true }).waitFor();
    fakes.hold.release?.();
    await fileRows().first().getByText("Click to review", { exact: true }).waitFor();
    expect(await row.textContent()).toContain("5 transactions");
    expect(session.pageErrors).toEqual([]);
  });

  it("shows how far a statement is read, and Cancel stops it with nothing kept", async () => {
    await dropFiles([{ name: "long-statement.pdf", bytes: pdfs.long }], page.getByTestId("drop-zone"));
    const row = fileRow("long-statement.pdf");
    await row.waitFor();
    await button("Process Statements").click();
    const progress = row.getByTestId("file-progress");
    await expect.poll(() => progress.textContent(), { timeout: 10_000 }).toMatch(/^Page 1 of 1 · [1-9][\d,]* rows?$/);
    await button("Cancel", row).click();
    await row.getByText("Cancelled. Nothing was saved.", { exact: true }).waitFor();
    expect(await progress.count()).toBe(0);
    expect(await button("Cancel", row).count()).toBe(0);
    expect(session.pageErrors).toEqual([]);
  });
});
