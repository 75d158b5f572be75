import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { startKesto, navEntry, booted, type KestoSession } from "./kesto";
import { INVALID_KEY, startJsonService, textMessage, type JsonService } from "../../tests/faults/fake_services.mjs";
import { textPdf } from "../../tests/faults/pdf.mjs";

const KEY = "sk-ant-e2e-privacy-81c3";
const HOLDER = "Aurelia Quint-Whitby";

const EXTRACTION = {
  institution: "Northwind Bank",
  accountLastFour: "1234",
  periodStart: "2024-03-01",
  periodEnd: "2024-03-31",
  openingBalance: 100,
  closingBalance: 53.33,
  transactions: [
    { date: "2024-03-02", merchant: "Fresh Market", description: "", amount: -42.17, category: "Groceries", confidence: 0.95 },
    { date: "2024-03-05", merchant: "Coffee Corner", description: "", amount: -4.5, category: "Dining", confidence: 0.9 },
  ],
};

let service: JsonService;
const sentBodies: string[] = [];
let session: KestoSession;
let page: Page;

beforeAll(async () => {
  service = await startJsonService(async (request, reply) => {
    if (request.method === "POST" && request.path === "/v1/messages") {
      if (request.headers["x-api-key"] !== KEY) {
        reply(401, INVALID_KEY);
        return;
      }
      sentBodies.push(request.body);
      reply(200, textMessage(request.body.includes("NORTHWIND") ? JSON.stringify(EXTRACTION) : "ok"));
      return;
    }
    reply(404, { message: "not found" });
  });
  session = await startKesto({ KESTO_ANTHROPIC_BASE_URL: service.baseUrl });
  page = session.page;
  await booted(page);
});

afterAll(async () => {
  await session?.close();
  await service?.close();
});

const button = (name: string, scope: Page | Locator = page) => scope.getByRole("button", { name, exact: true });

async function dropPdf(name: string, bytes: Buffer): Promise<void> {
  const transfer = await page.evaluateHandle(
    (file) => {
      const data = new DataTransfer();
      const content = Uint8Array.from(atob(file.base64), (c) => c.charCodeAt(0));
      data.items.add(new File([content], file.name, { type: "application/pdf" }));
      return data;
    },
    { name, base64: bytes.toString("base64") },
  );
  const zone = page.getByTestId("drop-zone");
  await zone.dispatchEvent("dragenter", { dataTransfer: transfer });
  await zone.dispatchEvent("dragover", { dataTransfer: transfer });
  await zone.dispatchEvent("drop", { dataTransfer: transfer });
}

describe("privacy", () => {
  it("masks an always-masked name, shows what was sent and lists the request", async () => {
    await navEntry(page, "Settings").click();
    await page.getByLabel("API Key", { exact: true }).fill(KEY);
    await button("Test Key").click();
    await page.getByText("Valid ✓", { exact: true }).waitFor();

    const privacy = page.getByRole("region", { name: "Privacy" });
    const entry = privacy.getByLabel("Names and addresses to always mask");
    await entry.fill("   ");
    expect(await button("Add", privacy).isDisabled()).toBe(true);
    await entry.fill(`  ${HOLDER} `);
    await button("Add", privacy).click();
    await privacy.getByRole("list", { name: "Always masked" }).getByText(HOLDER, { exact: true }).waitFor();

    await navEntry(page, "Import").click();
    await page.getByTestId("drop-zone").waitFor();
    await dropPdf(
      "northwind.pdf",
      textPdf([
        "NORTHWIND BANK MONTHLY STATEMENT",
        `Prepared for ${HOLDER.toUpperCase()} and family`,
        "Transaction date Description Amount",
        "03/02 FRESH MARKET 42.17",
        "03/05 COFFEE CORNER 4.50",
        "End of statement",
      ]),
    );
    await button("Process Statements").click();
    await page.getByRole("heading", { level: 1, name: "Review Imported Transactions" }).waitFor();
    expect(sentBodies.length).toBe(2); // the key test, then the extraction
    expect(sentBodies[1]).not.toMatch(/quint/i);

    // Back on the Import page, the statement offers what was sent.
    await page.keyboard.press("Escape");
    await page.getByRole("heading", { level: 1, name: "Import Statements" }).waitFor();
    const row = page.getByTestId("import-file").filter({ hasText: "northwind.pdf" });
    await button("What was sent", row).click();
    const dialog = page.getByRole("dialog", { name: "What was sent" });
    const text = dialog.getByTestId("sent-text");
    await text.waitFor();
    expect(await text.textContent()).toContain("Prepared for [NAME_REDACTED] and family");
    expect(await text.textContent()).toContain("03/02 FRESH MARKET 42.17");
    expect(await text.textContent()).not.toMatch(/quint/i);
    expect(await text.locator('mark[data-kind="name"]').allTextContents()).toEqual(["[NAME_REDACTED]"]);
    expect(await dialog.getByTestId("mask-count").allTextContents()).toContain("Names: 1");
    await button("Close", dialog).click();
    await dialog.waitFor({ state: "detached" });

    // Settings → Privacy lists the model requests: where and why, never what.
    await navEntry(page, "Settings").click();
    const requests = page.getByRole("region", { name: "Privacy" }).getByTestId("outside-request");
    await expect.poll(async () => (await requests.allTextContents()).join("\n")).toContain("Statement extraction");
    const host = new URL(service.baseUrl).host;
    const rows = await requests.allTextContents();
    const extraction = rows.findIndex((row) => row.includes("Statement extraction"));
    const keyTest = rows.findIndex((row) => row.includes("Key test"));
    expect(rows[extraction]).toContain(host);
    expect(rows[keyTest]).toContain(host);
    expect(extraction).toBeLessThan(keyTest); // newest first
    expect(rows.join(" ")).not.toContain(KEY);
  });
});
