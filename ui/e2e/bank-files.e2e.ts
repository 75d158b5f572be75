// A bank's CSV export without an API key: the first file asks which column holds what, the
// next file of the same layout imports with no question, into the same account.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { expectAccessible } from "./axe";
import { booted, navEntry, picker, startKesto, type KestoSession } from "./kesto";

// Column names Kesto cannot place, dates that read day-first or month-first, decimal commas.
const APRIL = "When;What;Money\n03/04/2024;CORNER GROCER;-42,17\n05/04/2024;CITY CAFE;-4,50\n";
const MAY = "When;What;Money\n02/05/2024;BOOK STORE;-12,00\n17/05/2024;CORNER GROCER;-8,25\n";

let session: KestoSession;
let page: Page;

beforeAll(async () => {
  session = await startKesto();
  page = session.page;
  await booted(page);
});

afterAll(async () => {
  await session?.close();
});

const button = (name: string, scope: Page | Locator = page) => scope.getByRole("button", { name, exact: true });
const reviewRow = (merchant: string) => page.locator(`[data-testid="review-row"][data-merchant="${merchant}"]`);

async function reviewDates(): Promise<Record<string, string>> {
  const state = (await session.get("/api/state")) as { review: { transactions: { merchant: string; date: string }[] } };
  return Object.fromEntries(state.review.transactions.map((row) => [row.merchant, row.date]));
}

async function dropCsv(name: string, text: string): Promise<void> {
  const transfer = await page.evaluateHandle(
    ({ name, text }) => {
      const data = new DataTransfer();
      data.items.add(new File([text], name, { type: "text/csv" }));
      return data;
    },
    { name, text },
  );
  const zone = page.getByTestId("drop-zone");
  await zone.dispatchEvent("dragenter", { dataTransfer: transfer });
  await zone.dispatchEvent("dragover", { dataTransfer: transfer });
  await zone.dispatchEvent("drop", { dataTransfer: transfer });
}

async function saveAsNewAccount(expected: string): Promise<void> {
  await page.getByRole("checkbox", { name: "Select all" }).click();
  await button("Save & Import").click();
  const confirm = page.getByRole("dialog", { name: "Create a new account?" });
  expect(await confirm.textContent()).toContain(expected);
  await button("Create & Import", confirm).click();
}

describe("bank files", () => {
  it("imports a CSV through the column dialog, then the next file of its bank with no question", async () => {
    await navEntry(page, "Import").click();
    await page.getByText("API key required", { exact: true }).waitFor();
    await dropCsv("harbor-april.csv", APRIL);
    await button("Process Statements").click();

    const dialog = page.getByRole("dialog", { name: "Which column holds what?" });
    await dialog.waitFor();
    expect(await dialog.getByRole("table").textContent()).toContain("CORNER GROCER");
    await expectAccessible(page, "CSV column dialog");
    // The dates read both ways: the user says which.
    await picker(dialog, "Date format").click();
    await page.getByRole("option", { name: "DD/MM/YYYY", exact: true }).click();
    await button("Import", dialog).click();

    await page.getByRole("heading", { level: 1, name: "Review Imported Transactions" }).waitFor();
    await page.getByText("Read from the CSV file on this computer; no model was used.").waitFor();
    expect(await reviewRow("CORNER GROCER").textContent()).toContain("-$42.17");
    expect(await reviewDates()).toEqual({ "CORNER GROCER": "2024-04-03", "CITY CAFE": "2024-04-05" });
    await page.getByLabel("Bank name").fill("Harbor Bank");
    await page.getByLabel("Last 4 digits").fill("7788");
    await saveAsNewAccount("Harbor Bank");
    await page.getByText("Imported 2", { exact: false }).waitFor();
    // The success shows for two seconds, then the Transactions page.
    await page.getByRole("heading", { level: 1, name: "Transactions" }).waitFor();

    await navEntry(page, "Import").click();
    await dropCsv("harbor-may.csv", MAY);
    await button("Process Statements").click();
    await page.getByRole("heading", { level: 1, name: "Review Imported Transactions" }).waitFor();
    expect(await page.getByRole("dialog", { name: "Which column holds what?" }).count()).toBe(0);
    expect(await reviewDates()).toEqual({ "BOOK STORE": "2024-05-02", "CORNER GROCER": "2024-05-17" });
    expect(await page.getByTestId("statement-summary").textContent()).toContain("CSV");
    await page.getByRole("checkbox", { name: "Select all" }).click();
    await button("Save & Import").click();
    // The remembered account is an existing one now: no new account to confirm.
    await page.getByText("Imported 2", { exact: false }).waitFor();
    // The import history lists both months under the one account once the save has settled.
    const accounts = async () => {
      const state = (await session.get("/api/state")) as {
        import: { accountStatementGroups: { accountLastFour: string; periods: unknown[] }[] };
      };
      return state.import.accountStatementGroups.map((group) => [group.accountLastFour, group.periods.length]);
    };
    await page.getByRole("heading", { level: 1, name: "Transactions" }).waitFor();
    await expect.poll(accounts).toEqual([["7788", 2]]);
  });

  it("reviews a bank file of thousands of rows, drawing only those in view", async () => {
    const rows = 5000;
    let ofx =
      "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD\n" +
      "<BANKACCTFROM><ACCTID>000111222333</BANKACCTFROM><BANKTRANLIST>\n";
    for (let i = 0; i < rows; i++) {
      const day = String((i % 28) + 1).padStart(2, "0");
      ofx += `<STMTTRN><DTPOSTED>202406${day}<TRNAMT>-${(i % 90) + 1}.25<FITID>B${i}<NAME>SHOP ${i}</STMTTRN>\n`;
    }
    ofx += "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";

    await navEntry(page, "Import").click();
    const transfer = await page.evaluateHandle((text) => {
      const data = new DataTransfer();
      data.items.add(new File([text], "june.ofx", { type: "application/x-ofx" }));
      return data;
    }, ofx);
    await page.getByTestId("drop-zone").dispatchEvent("drop", { dataTransfer: transfer });
    await button("Process Statements").click();
    await page.getByRole("heading", { level: 1, name: "Review Imported Transactions" }).waitFor();
    await page.getByRole("checkbox", { name: "Select all" }).click();
    await expect.poll(() => page.getByTestId("selection-summary").textContent()).toContain(`${rows} selected`);
    expect(await page.getByTestId("review-row").count()).toBeLessThan(100);
    // The last row is drawn once the table is scrolled to its end.
    await page.getByTestId("review-table").evaluate((table) => table.scrollTo(0, table.scrollHeight));
    await reviewRow(`SHOP ${rows - 1}`).waitFor();
  });

  it("lets the user allow category suggestions for bank files in Settings, off at first", async () => {
    await navEntry(page, "Settings").click();
    const allow = page.getByRole("checkbox", { name: /Let the model suggest categories for bank-file rows/ });
    await expect.poll(() => allow.isEnabled()).toBe(true);
    expect(await allow.isChecked()).toBe(false);
    await allow.check();
    await expect.poll(async () => (await session.op("privacy/loadBankCategorySuggestions")).result).toEqual({
      enabled: true,
    });
  });
});
