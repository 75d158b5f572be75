import { mkdirSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { startKesto, navEntry, booted, type KestoSession } from "./kesto";

let session: KestoSession;
let page: Page;

// Dates relative to today, as the core's local "today" sees them.
function isoDay(monthsBack: number, day: number): string {
  const now = new Date();
  const date = new Date(now.getFullYear(), now.getMonth() - monthsBack, day);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

function monthLabel(monthsBack: number): string {
  const now = new Date();
  const date = new Date(now.getFullYear(), now.getMonth() - monthsBack, 1);
  return `${date.toLocaleString("en-US", { month: "short" })} ${date.getFullYear()}`;
}

function monthTitle(monthsBack: number): string {
  const now = new Date();
  const date = new Date(now.getFullYear(), now.getMonth() - monthsBack, 1);
  return `${date.toLocaleString("en-US", { month: "long" })} ${date.getFullYear()}`;
}

interface Seed {
  date: string;
  merchant: string;
  amount: number;
  category: string;
}

async function addTransaction(seed: Seed): Promise<void> {
  const result = await session.op("transactions/addManualTransaction", {
    ...seed,
    description: "",
    notes: "",
    reimbursedAmount: 0,
  });
  expect(result.ok, result.error).toBe(true);
}

// Ten categories this month, so that its tooltip holds eight and a line for two more.
const THIS_MONTH: [string, string, number][] = [
  ["groceries", "Fresh Mart", 300],
  ["dining", "Corner Bistro", 200],
  ["transportation", "City Transit", 90],
  ["shopping", "Big Store", 80],
  ["entertainment", "Cinema Plaza", 70],
  ["utilities", "Power Co", 60],
  ["health_fitness", "Pharmacy One", 50],
  ["travel", "Air Lines", 40],
  ["subscriptions", "Stream Box", 12],
  ["education", "Book Shop", 8],
];

beforeAll(async () => {
  session = await startKesto();
  page = session.page;
  await booted(page);
  await page.getByText("No transactions yet").waitFor();
  for (const [category, merchant, amount] of THIS_MONTH) {
    await addTransaction({ date: isoDay(0, 1), merchant, amount: -amount, category });
  }
  await addTransaction({ date: isoDay(0, 1), merchant: "Fresh Mart", amount: -100, category: "groceries" });
  await addTransaction({ date: isoDay(0, 1), merchant: "Savings Move", amount: -500, category: "transfers" });
  await addTransaction({ date: isoDay(0, 1), merchant: "Employer", amount: 3000, category: "income" });
  await addTransaction({ date: isoDay(1, 10), merchant: "Fresh Mart", amount: -1000, category: "groceries" });
  await addTransaction({ date: isoDay(2, 12), merchant: "Corner Bistro", amount: -45, category: "dining" });
  await addTransaction({ date: isoDay(2, 14), merchant: "Big Store", amount: -55, category: "shopping" });
  // The dashboard reloads each time it is entered.
  await navEntry(page, "Transactions").click();
  await navEntry(page, "Dashboard").click();
});

afterAll(async () => {
  await session?.close();
});

const spentCard = () => page.getByTestId("card-spent");
const chips = () => page.getByRole("group", { name: "Active filters" });
const rows = () => page.getByTestId("transaction-row");

async function backToDashboard(): Promise<void> {
  await navEntry(page, "Dashboard").click();
  await spentCard().waitFor();
}

/** The middle of a month's column in the bar chart. */
async function monthColumn(label: string): Promise<{ x: number; y: number }> {
  const chart = page.getByTestId("monthly-chart");
  const tick = chart.locator(".recharts-xAxis-tick-labels text", { hasText: label });
  await chart.scrollIntoViewIfNeeded();
  const tickBox = await tick.boundingBox();
  const chartBox = await chart.boundingBox();
  if (!tickBox || !chartBox) throw new Error(`no column for ${label}`);
  return { x: tickBox.x + tickBox.width / 2, y: chartBox.y + chartBox.height / 2 };
}

describe("the dashboard", () => {
  it("shows this month against the last, per category and per merchant", async () => {
    // 1,510 now (transfers count) against 1,000 last month.
    await expect.poll(() => spentCard().textContent()).toContain("$1,510.00");
    await expect.poll(() => spentCard().textContent()).toContain("▲51% vs previous period");
    expect(await spentCard().getByText("▲51%").getAttribute("data-tone")).toBe("red");
    expect(await spentCard().textContent()).not.toContain("Monthly Avg");
    // The cards, the ring and the lists render separately (the charts load on their own), so
    // each is waited for rather than read once.
    await expect.poll(() => page.getByTestId("card-income").textContent()).toContain("$3,000.00");
    await expect.poll(() => page.getByTestId("category-total").textContent()).toBe("$1,510.00");
    const merchants = page.getByRole("list", { name: "Merchants" }).getByRole("button");
    await expect.poll(() => merchants.first().textContent()).toContain("Savings Move");
    await expect.poll(() => merchants.nth(1).textContent()).toBe("Fresh Mart2 charges$400.00");

    await page.getByRole("radio", { name: "Last 3 Months" }).click();
    await expect.poll(() => spentCard().textContent()).toContain("$2,610.00");
    await expect.poll(() => spentCard().textContent()).toContain("$870.00 Monthly Avg");
  });

  it("hides transfers and card payments with the exclusion", async () => {
    await page.getByRole("button", { name: "Exclude" }).click();
    await page.getByRole("option", { name: "Hide Transfers & CC Payments" }).click();
    await expect.poll(() => spentCard().textContent()).toContain("$2,110.00");
    // The list stays open while ticking; the button counts the ticked option.
    await expect.poll(() => page.getByRole("option").count()).toBe(1);
    await page.keyboard.press("Escape");
    expect(await page.getByRole("button", { name: "Exclude" }).textContent()).toContain("1");
    expect(await page.getByRole("list", { name: "Merchants" }).textContent()).not.toContain("Savings Move");
  });

  it("explains a month in its tooltip, with a line for the smaller categories", async () => {
    // Tall enough to hold the whole dashboard in the screenshot.
    await page.setViewportSize({ width: 1200, height: 1800 });
    const column = await monthColumn(monthLabel(0));
    await page.mouse.move(column.x, column.y);
    const tooltip = page.getByTestId("month-tooltip");
    await tooltip.waitFor();
    expect(await tooltip.textContent()).toContain(monthLabel(0));
    expect(await tooltip.locator("li").count()).toBe(8);
    expect(await page.getByTestId("month-tooltip-overflow").textContent()).toBe("+2 smaller categories · $20.00");
    mkdirSync("test-results", { recursive: true });
    await page.screenshot({ path: "test-results/dashboard.png" });
    await page.setViewportSize({ width: 1200, height: 800 });
  });

  it("leads from a category to its transactions in the period", async () => {
    await page.getByRole("list", { name: "Categories" }).getByRole("button", { name: /^Dining/ }).click();
    await chips().waitFor();
    expect(await chips().textContent()).toContain("Category: Dining");
    expect(await chips().textContent()).toContain("Date Range: Last 3 Months");
    await expect.poll(() => rows().count()).toBe(2);
  });

  it("leads from a merchant to its transactions in the period, the filters before one click away", async () => {
    await backToDashboard();
    await page.getByRole("list", { name: "Merchants" }).getByRole("button", { name: /^Big Store/ }).click();
    await chips().waitFor();
    // The merchant and the dashboard's period replace the filters that were set before.
    await expect.poll(() => chips().textContent()).toContain('"Big Store"');
    expect(await chips().textContent()).toContain("Date Range: Last 3 Months");
    expect(await chips().textContent()).not.toContain("Category: Dining");
    await expect.poll(() => rows().count()).toBe(2);
    await chips().getByRole("button", { name: "Previous Filters" }).click();
    await expect.poll(() => chips().textContent()).toContain("Category: Dining");
    expect(await chips().textContent()).not.toContain('"Big Store"');
    await chips().getByRole("button", { name: "Clear Filters" }).click();
  });

  it("leads from a month to that calendar month", async () => {
    await backToDashboard();
    const column = await monthColumn(monthLabel(2));
    await page.mouse.move(column.x, column.y);
    await page.getByTestId("month-tooltip").waitFor();
    await page.mouse.click(column.x, column.y);
    await chips().waitFor();
    expect(await chips().textContent()).toContain("Date Range: Custom Range");
    await expect.poll(() => rows().count()).toBe(2);
    const merchants = await rows().allTextContents();
    expect(merchants.join(" ")).toContain("Corner Bistro");
    expect(merchants.join(" ")).toContain("Big Store");
  });

  it("steps the period back and forth by its own size", async () => {
    await backToDashboard();
    await page.getByRole("radio", { name: "This Month" }).click();
    const label = page.getByTestId("period-label");
    await expect.poll(() => label.textContent()).toBe(monthTitle(0));
    expect(await page.getByRole("button", { name: "Next period" }).isDisabled()).toBe(true);
    await page.getByRole("button", { name: "Previous period" }).click();
    await expect.poll(() => label.textContent()).toBe(monthTitle(1));
    // Last month held only the groceries of 1,000 (transfers are still hidden).
    await expect.poll(() => spentCard().textContent()).toContain("$1,000.00");
    expect(await page.getByRole("radio", { name: "Custom Range" }).getAttribute("aria-checked")).toBe("true");
    await page.getByRole("button", { name: "Next period" }).click();
    await expect.poll(() => label.textContent()).toBe(monthTitle(0));

    await page.getByRole("radio", { name: "All Time" }).click();
    await expect.poll(() => label.textContent()).toBe("All Time");
    expect(await page.getByRole("button", { name: "Previous period" }).count()).toBe(0);
    await expect.poll(() => spentCard().textContent()).toContain("$2,110.00");
  });
});

describe("a dashboard over old statements", () => {
  let old: KestoSession;

  afterAll(async () => {
    await old?.close();
  });

  it("says where the latest data is and shows it in one click, chart included", async () => {
    old = await startKesto();
    const oldPage = old.page;
    await booted(oldPage);
    for (const [monthsBack, amount] of [[31, 40], [30, 25]] as const) {
      const result = await old.op("transactions/addManualTransaction", {
        date: isoDay(monthsBack, 5),
        merchant: "Old Diner",
        amount: -amount,
        category: "dining",
        description: "",
        notes: "",
        reimbursedAmount: 0,
      });
      expect(result.ok, result.error).toBe(true);
    }
    await navEntry(oldPage, "Transactions").click();
    await navEntry(oldPage, "Dashboard").click();
    const notice = oldPage.getByTestId("latest-data-notice");
    await expect
      .poll(() => notice.textContent())
      .toContain(`No transactions in ${monthTitle(0)}. Your latest transactions are in ${monthTitle(30)}.`);
    await notice.getByRole("button", { name: `Show ${monthTitle(30)}` }).click();
    await expect.poll(() => oldPage.getByTestId("card-spent").textContent()).toContain("$25.00");
    await notice.waitFor({ state: "detached" });
    expect(await oldPage.getByTestId("period-label").textContent()).toBe(monthTitle(30));
    // The monthly chart shows the twelve months that end with the period.
    const ticks = oldPage.getByTestId("monthly-chart").locator(".recharts-xAxis-tick-labels text");
    await expect.poll(() => ticks.allTextContents()).toEqual([monthLabel(31), monthLabel(30)]);
  });
});
