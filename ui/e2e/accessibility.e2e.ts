// The keyboard alone through the main path, and axe on every page and dialog.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { startJsonService, textMessage, type JsonService } from "../../tests/faults/fake_services.mjs";
import { textPdf } from "../../tests/faults/pdf.mjs";
import { expectAccessible } from "./axe";
import { booted, navEntry, picker, startKesto, type KestoSession } from "./kesto";

const KEY = "sk-ant-e2e-keyboard-7c1e";

const STATEMENT = {
  institution: "Fabrikam Bank",
  accountLastFour: "4321",
  periodStart: "2024-06-01",
  periodEnd: "2024-06-30",
  openingBalance: 500,
  closingBalance: 432.7,
  transactions: [
    { date: "2024-06-03", merchant: "Green Grocer", description: "", amount: -41.2, category: "Groceries", confidence: 0.95 },
    { date: "2024-06-11", merchant: "Tram Pass", description: "Monthly pass", amount: -26.1, category: "Transportation", confidence: 0.9 },
  ],
};

// The Messages API on 127.0.0.1: key tests, the model list and the statement's extraction.
function startModel(): Promise<JsonService> {
  return startJsonService(async (request, reply) => {
    if (request.method === "GET" && request.path === "/v1/models") {
      const models = ["claude-sonnet-5", "claude-opus-5"].map((id) => ({
        type: "model",
        id,
        display_name: id === "claude-opus-5" ? "Claude Opus 5" : "Claude Sonnet 5",
        created_at: "2026-01-01T00:00:00Z",
        capabilities: { structured_outputs: { supported: true } },
      }));
      reply(200, { data: models, has_more: false, first_id: models[0]!.id, last_id: models[1]!.id });
      return;
    }
    if (request.method === "POST" && request.path === "/v1/messages") {
      reply(200, textMessage(request.body.includes("FABRIKAM") ? JSON.stringify(STATEMENT) : "ok"));
      return;
    }
    reply(404, { message: "not found" });
  });
}

let model: JsonService;
let session: KestoSession;
let page: Page;

beforeAll(async () => {
  model = await startModel();
  session = await startKesto({ KESTO_ANTHROPIC_BASE_URL: model.baseUrl });
  page = session.page;
  await booted(page);
});

afterAll(async () => {
  await session?.close();
  await model?.close();
});

const button = (name: string, scope: Page | Locator = page) => scope.getByRole("button", { name, exact: true });
const isFocused = (target: Locator) => target.evaluate((element) => element === document.activeElement);

/** Presses Tab until the target has the focus, as a keyboard user would. */
async function tabTo(target: Locator): Promise<void> {
  await target.waitFor();
  for (let presses = 0; presses < 120; presses++) {
    if (await isFocused(target)) return;
    await page.keyboard.press("Tab");
  }
  throw new Error(`Tab never reached ${target.toString()}`);
}

describe("keyboard and assistive technology", () => {
  it("sets the key, picks a model, imports, reviews and saves with the keyboard alone", async () => {
    await page.keyboard.press("Control+,");
    await page.getByRole("heading", { level: 1, name: "Settings" }).waitFor();
    await tabTo(page.getByLabel("API Key", { exact: true }));
    await page.keyboard.type(KEY);
    await tabTo(button("Test Key"));
    await page.keyboard.press("Enter");
    await page.getByText("Valid ✓", { exact: true }).waitFor();

    // The list opens on Enter; type-ahead moves to the model, Enter picks it and closes the list.
    const models = picker(page, "Model");
    await expect.poll(() => models.isDisabled()).toBe(false);
    await tabTo(models);
    await page.keyboard.press("Enter");
    await page.getByRole("listbox").waitFor();
    await page.keyboard.type("Claude O");
    await page.keyboard.press("Enter");
    await page.getByRole("listbox").waitFor({ state: "detached" });
    await expect.poll(() => models.textContent()).toContain("Claude Opus 5");
    expect(await isFocused(models)).toBe(true);
    await expectAccessible(page, "Settings");

    await page.keyboard.press("Control+i");
    await page.getByRole("heading", { level: 1, name: "Import Statements" }).waitFor();
    // The button hands over to the page's own file field once the page knows it runs in a browser.
    await page.getByLabel("Statement files").waitFor({ state: "attached" });
    await tabTo(button("Browse Files"));
    const chooser = session.nextFileChooser();
    await page.keyboard.press("Enter");
    await (await chooser).setFiles({
      name: "fabrikam-june.pdf",
      mimeType: "application/pdf",
      buffer: textPdf(["FABRIKAM BANK MONTHLY STATEMENT", "06/03 GREEN GROCER 41.20", "06/11 TRAM PASS 26.10", "End of statement"]),
    });
    await expectAccessible(page, "Import with a queued file");
    await tabTo(button("Process Statements"));
    await page.keyboard.press("Enter");
    await page.getByRole("heading", { level: 1, name: "Review Imported Transactions" }).waitFor();
    await expectAccessible(page, "Review");

    await tabTo(page.getByRole("checkbox", { name: "Select all" }));
    await page.keyboard.press("Space");
    await expect.poll(() => page.getByTestId("selection-summary").textContent()).toBe("2 selected · -$67.30");

    // A category through the searchable list: typing filters, Enter picks the first match.
    const grocer = page.locator('[data-testid="review-row"][data-merchant="Green Grocer"]');
    await tabTo(picker(grocer, "Category of Green Grocer"));
    await page.keyboard.press("Enter");
    await page.keyboard.type("Shopp");
    await page.keyboard.press("Enter");
    const question = page.getByRole("dialog");
    await question.getByText("Apply this category to all", { exact: false }).waitFor();
    expect(await isFocused(button("Yes", question))).toBe(true);
    await expectAccessible(page, "Correction question");
    // Escape answers no and gives the focus back to the list's trigger.
    await page.keyboard.press("Escape");
    await question.waitFor({ state: "detached" });
    await expect.poll(() => grocer.textContent()).toContain("Shopping");
    await expect.poll(() => isFocused(picker(grocer, "Category of Green Grocer"))).toBe(true);

    // A date typed into the field counts once the field is left.
    const date = grocer.getByRole("group", { name: "Date of Green Grocer" });
    await tabTo(date.getByRole("spinbutton").first());
    await page.keyboard.type("06042024");
    await page.keyboard.press("Enter");
    const grocerDate = async () => {
      const state = (await session.get("/api/state")) as { review: { transactions: { merchant: string; date: string }[] } };
      return state.review.transactions.find((row) => row.merchant === "Green Grocer")?.date;
    };
    await expect.poll(grocerDate).toBe("2024-06-04");

    await tabTo(button("Save & Import"));
    await page.keyboard.press("Enter");
    const confirmation = page.getByRole("dialog", { name: "Create a new account?" });
    await confirmation.waitFor();
    await expectAccessible(page, "New account confirmation");
    await tabTo(button("Create & Import", confirmation));
    await page.keyboard.press("Enter");
    await page.getByText("Imported 2", { exact: false }).waitFor();

    await page.keyboard.press("Control+t");
    await expect.poll(() => page.getByTestId("transaction-row").count()).toBe(2);
  });

  it("finds no serious or critical violation on any page or dialog", async () => {
    await navEntry(page, "Dashboard").click();
    await page.getByRole("heading", { level: 1, name: "Dashboard" }).waitFor();
    await expectAccessible(page, "Dashboard");

    await navEntry(page, "Transactions").click();
    await page.getByTestId("transaction-row").first().waitFor();
    await expectAccessible(page, "Transactions");
    await button("Add Transaction").click();
    await page.getByRole("dialog", { name: "Add Transaction" }).waitFor();
    await expectAccessible(page, "Add Transaction dialog");
    // Focus is trapped in the dialog: Tab reaches its list, Escape closes the list first and
    // gives the focus back to its trigger, then Escape closes the dialog.
    const categoryPicker = picker(page.getByRole("dialog"), "Category");
    await tabTo(categoryPicker);
    await page.keyboard.press("Enter");
    await page.getByRole("listbox").waitFor();
    await expectAccessible(page, "Category list in a dialog");
    await page.keyboard.press("Escape");
    await page.getByRole("listbox").waitFor({ state: "detached" });
    await expect.poll(() => isFocused(categoryPicker)).toBe(true);
    // The same when the list was opened with the mouse.
    await categoryPicker.click();
    await page.getByRole("listbox").waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("listbox").waitFor({ state: "detached" });
    await expect.poll(() => isFocused(categoryPicker)).toBe(true);
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });

    await navEntry(page, "Categories").click();
    await page.getByTestId("category-card").first().waitFor();
    await expectAccessible(page, "Categories");
    for (const name of ["Add Category", "Add Group", "Merge Categories"]) {
      await button(name).click();
      await page.getByRole("dialog").waitFor();
      await expectAccessible(page, `${name} dialog`);
      await page.keyboard.press("Escape");
      await page.getByRole("dialog").waitFor({ state: "detached" });
    }
    await page.getByRole("tab", { name: "Merchant Rules" }).click();
    await expectAccessible(page, "Merchant Rules");

    await navEntry(page, "Import").click();
    await page.getByRole("heading", { level: 1, name: "Import Statements" }).waitFor();
    await expectAccessible(page, "Import");

    await navEntry(page, "Settings").click();
    await page.getByRole("heading", { level: 1, name: "Settings" }).waitFor();
    await expectAccessible(page, "Settings");

    await page.keyboard.press("Control+/");
    await page.getByRole("dialog", { name: "Keyboard Shortcuts" }).waitFor();
    await expectAccessible(page, "Keyboard Shortcuts");
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });

    await button("Send feedback").click();
    await page.getByRole("dialog", { name: "Send feedback" }).waitFor();
    await expectAccessible(page, "Feedback dialog");
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
  });
});
