import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { startKesto, navEntry, booted, type KestoSession } from "./kesto";

let session: KestoSession;
let page: Page;

beforeAll(async () => {
  session = await startKesto();
  page = session.page;
  await booted(page);
  await navEntry(page, "Categories").click();
  await page.getByRole("heading", { level: 1, name: "Categories", exact: true }).waitFor();
});

afterAll(async () => {
  await session?.close();
});

const dialog = () => page.getByRole("dialog");
const cards = () => page.getByTestId("category-card");
const card = (name: string): Locator => cards().filter({ has: page.getByText(name, { exact: true }) });
const cardNames = () => cards().locator("p.font-medium").allTextContents();

const op = (name: string, args: unknown) => session.op(name, args);

async function choose(trigger: string, option: string): Promise<void> {
  await dialog().getByRole("button", { name: trigger }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

describe("the Categories page", () => {
  it("lists the default categories, with the fallback glyph for Investment", async () => {
    await card("Groceries").waitFor();
    expect(await cards().count()).toBe(19);
    await expect.poll(() => card("Investment").locator("svg").first().getAttribute("data-icon")).toBe("help-circle");
    expect(await card("Groceries").locator("svg").first().getAttribute("data-icon")).toBe("shopping-cart");
    expect(await card("Groceries").getByText("0 transactions").count()).toBe(1);
  });

  it("validates and creates a category, then edits it", async () => {
    await page.getByRole("button", { name: "Add Category", exact: true }).click();
    await dialog().getByRole("button", { name: "Save", exact: true }).click();
    await dialog().getByText("Category name is required.").waitFor();
    await dialog().getByPlaceholder("Category name").fill("groceries");
    expect(await dialog().getByText("Category name is required.").count()).toBe(0);
    await dialog().getByRole("button", { name: "Save", exact: true }).click();
    await dialog().getByText("A category with this name already exists.").waitFor();

    await dialog().getByPlaceholder("Category name").fill("Pets");
    await dialog().getByPlaceholder("#000000").fill("#12ab34");
    await dialog().getByPlaceholder("Search icons...").fill("sta");
    expect(await dialog().getByRole("button", { name: "star", exact: true }).count()).toBe(1);
    expect(await dialog().getByRole("button", { name: "tag", exact: true }).count()).toBe(0);
    await dialog().getByRole("button", { name: "star", exact: true }).click();
    await dialog().getByRole("button", { name: "Save", exact: true }).click();
    await dialog().waitFor({ state: "detached" });
    await card("Pets").waitFor();
    expect(await card("Pets").locator("svg").first().getAttribute("data-icon")).toBe("star");
    expect((await cardNames()).at(-1)).toBe("Pets");

    await card("Pets").hover();
    await page.getByRole("button", { name: "Edit Pets", exact: true }).click();
    // Its own name is accepted when editing.
    await dialog().getByPlaceholder("Category name").fill("Pet Care");
    await dialog().getByRole("button", { name: "Save", exact: true }).click();
    await card("Pet Care").waitFor();
  });

  it("reorders by dragging the last card onto the first, and keeps the order", async () => {
    // Both cards in view at once: a drag that has to scroll would start on whatever card the
    // scroll moved under the pointer.
    await page.setViewportSize({ width: 1280, height: 1800 });
    await card("Pet Care").dragTo(card("Groceries"));
    await expect.poll(async () => (await cardNames()).slice(0, 3)).toEqual(["Pet Care", "Groceries", "Dining"]);
    await session.reload();
    await card("Groceries").waitFor();
    expect((await cardNames()).slice(0, 3)).toEqual(["Pet Care", "Groceries", "Dining"]);
  });

  it("moves a card one place with its buttons, keeping the focus on it and saying where it went", async () => {
    const later = page.getByRole("button", { name: "Move Pet Care later", exact: true });
    await later.focus();
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await cardNames()).slice(0, 3)).toEqual(["Groceries", "Pet Care", "Dining"]);
    await expect.poll(() => later.evaluate((element) => element === document.activeElement)).toBe(true);
    await page.getByRole("status").filter({ hasText: /^Pet Care moved to position 2 of \d+$/ }).waitFor({ state: "attached" });
    expect(await page.getByRole("button", { name: "Move Groceries earlier", exact: true }).isDisabled()).toBe(true);
    await session.reload();
    await card("Groceries").waitFor();
    expect((await cardNames()).slice(0, 3)).toEqual(["Groceries", "Pet Care", "Dining"]);
  });

  it("merges a category into another and refuses to merge a default away", async () => {
    await page.getByRole("button", { name: "Add Category", exact: true }).click();
    await dialog().getByPlaceholder("Category name").fill("Vet");
    await dialog().getByRole("button", { name: "Save", exact: true }).click();
    await card("Vet").waitFor();

    await page.getByRole("button", { name: "Merge Categories", exact: true }).click();
    const merge = dialog().getByRole("button", { name: "Merge", exact: true });
    expect(await merge.isDisabled()).toBe(true);
    await choose("Source category", "Groceries");
    await choose("Target category", "Groceries");
    await dialog().getByText("Source and target must be different.").waitFor();
    await choose("Target category", "Pet Care");
    await dialog().getByText("Cannot delete a default category via merge. Choose a non-default source.").waitFor();
    expect(await merge.isDisabled()).toBe(true);
    await choose("Source category", "Vet");
    expect(await merge.isDisabled()).toBe(false);
    await merge.click();
    await dialog().waitFor({ state: "detached" });
    await expect.poll(() => card("Vet").count()).toBe(0);
  });

  it("deletes a category into another one, and refuses defaults", async () => {
    await card("Groceries").hover();
    expect(await page.getByRole("button", { name: "Delete Groceries", exact: true }).count()).toBe(0);

    await card("Pet Care").hover();
    await page.getByRole("button", { name: "Delete Pet Care", exact: true }).click();
    await dialog().getByText("What should happen to its transactions?").waitFor();
    expect(await dialog().getByLabel("Move to Uncategorized").isChecked()).toBe(true);
    await dialog().getByLabel("Move to another category").check();
    const remove = dialog().getByRole("button", { name: "Delete", exact: true });
    expect(await remove.isDisabled()).toBe(true);
    await choose("Target category", "Dining");
    await remove.click();
    await dialog().waitFor({ state: "detached" });
    await expect.poll(() => card("Pet Care").count()).toBe(0);
  });

  it("creates, edits and deletes a group", async () => {
    await page.getByRole("button", { name: "Add Group", exact: true }).click();
    await dialog().getByRole("button", { name: "Save", exact: true }).click();
    await dialog().getByText("Group name is required.").waitFor();
    await dialog().getByPlaceholder("e.g. Food & Drink").fill("Food");
    await dialog().getByRole("button", { name: "Save", exact: true }).click();
    await dialog().getByText("Select at least one category.").waitFor();
    await dialog().getByRole("checkbox", { name: "Groceries" }).click();
    await dialog().getByRole("checkbox", { name: "Dining" }).click();
    await dialog().getByRole("button", { name: "Save", exact: true }).click();
    const group = page.getByTestId("group-card").filter({ hasText: "Food" });
    await group.getByText("2 categories").waitFor();

    await group.getByRole("button", { name: "Edit Food", exact: true }).click();
    await dialog().getByRole("checkbox", { name: "Dining" }).click();
    await dialog().getByRole("button", { name: "Save", exact: true }).click();
    await group.getByText("1 categories").waitFor();

    await group.getByRole("button", { name: "Delete Food", exact: true }).click();
    await dialog().getByText("Delete this category group? Categories will not be affected.").waitFor();
    await dialog().getByRole("button", { name: "OK", exact: true }).click();
    await expect.poll(() => page.getByTestId("group-card").count()).toBe(0);
  });

  it("manages merchant rules", async () => {
    await page.getByRole("tab", { name: "Merchant Rules" }).click();
    await page.getByText("No merchant rules yet.").waitFor();
    await page.getByRole("button", { name: "Add Rule", exact: true }).click();
    await dialog().getByRole("button", { name: "Save", exact: true }).click();
    await dialog().getByText("Pattern is required.").waitFor();
    await dialog().getByPlaceholder("e.g. STARBUCKS").fill("  starbucks coffee ");
    await choose("Rule category", "Dining");
    await dialog().getByRole("button", { name: "Save", exact: true }).click();
    const row = page.getByTestId("rule-row");
    await row.getByText("starbucks coffee", { exact: true }).waitFor();
    expect(await row.getByText("Dining").count()).toBe(1);
    expect(await row.getByText("Auto (AI)").count()).toBe(1);
    expect(await row.getByText("Manual").count()).toBe(1);

    await row.getByRole("button", { name: "Edit rule starbucks coffee", exact: true }).click();
    await choose("Recurring override", "Always Recurring");
    await dialog().getByRole("button", { name: "Save", exact: true }).click();
    await row.getByText("Always Recurring").waitFor();

    await page.getByPlaceholder("Search rules...").fill("STARB");
    expect(await row.count()).toBe(1);
    await page.getByPlaceholder("Search rules...").fill("shell");
    await page.getByText("No merchant rules yet.").waitFor();
    await page.getByPlaceholder("Search rules...").fill("");

    await row.getByRole("button", { name: "Delete rule starbucks coffee", exact: true }).click();
    await dialog().getByText("Future transactions will no longer be auto-categorized", { exact: false }).waitFor();
    await dialog().getByRole("button", { name: "Delete", exact: true }).click();
    await page.getByText("No merchant rules yet.").waitFor();
  });

  it("keeps the chosen tab and follows a card into the transaction list", async () => {
    const nav = page.getByRole("navigation", { name: "Main" });
    await nav.getByRole("button", { name: "Dashboard", exact: true }).click();
    await nav.getByRole("button", { name: "Categories", exact: true }).click();
    expect(await page.getByRole("tab", { name: "Merchant Rules" }).getAttribute("aria-selected")).toBe("true");

    await page.getByRole("tab", { name: "Categories" }).click();
    for (const [merchant, category] of [
      ["Corner Bistro", "dining"],
      ["Fresh Mart", "groceries"],
    ]) {
      const added = await op("transactions/addManualTransaction", {
        date: "2024-03-05",
        merchant,
        amount: -12.5,
        category,
        description: "",
        notes: "",
        reimbursedAmount: 0,
      });
      expect(added.ok, added.error).toBe(true);
    }
    await card("Dining").click();
    await page.getByRole("heading", { level: 1, name: "Transactions", exact: true }).waitFor();
    const rows = page.getByTestId("transaction-row");
    await expect.poll(() => rows.allTextContents()).toEqual([expect.stringContaining("Corner Bistro")]);
    await page.getByRole("button", { name: /^Remove filter .*Dining/ }).waitFor();

    // The filters from before the click are one step back.
    await page.getByRole("button", { name: "Previous Filters", exact: true }).click();
    await expect.poll(() => rows.count()).toBe(2);
  });

  it("raised no page errors", () => {
    expect(session.pageErrors).toEqual([]);
  });
});
