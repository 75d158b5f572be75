import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { startKesto, navEntry, booted, type KestoSession } from "./kesto";

let session: KestoSession;
let page: Page;

beforeAll(async () => {
  session = await startKesto();
  page = session.page;
});

afterAll(async () => {
  await session?.close();
});

const pageTitle = (text: string) => page.getByRole("heading", { level: 1, name: text, exact: true });
const nav = (label: string) => navEntry(page, label);

async function showToast(args: Record<string, unknown>): Promise<void> {
  const answer = await session.op("toast/showToast", args);
  expect(answer).toMatchObject({ ok: true });
}

describe("the shell", () => {
  it("replaces the splash with the dashboard", async () => {
    await booted(page);
    await pageTitle("Dashboard").waitFor();
    expect(await page.evaluate(() => document.documentElement.dataset.os)).toBe("linux");
    expect(await page.getByText("v0.2.6", { exact: true }).isVisible()).toBe(true);
    expect(await page.getByRole("button", { name: "Go back" }).count()).toBe(0);
  });

  it("loads the bundled font", async () => {
    const loaded = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].some((face) => face.family.includes("Inter") && face.status === "loaded");
    });
    expect(loaded).toBe(true);
  });

  it("reaches every page from the sidebar", async () => {
    const pages: [string, string][] = [
      ["Transactions", "Transactions"],
      ["Import", "Import Statements"],
      ["Categories", "Categories"],
      ["Settings", "Settings"],
      ["Dashboard", "Dashboard"],
    ];
    for (const [label, title] of pages) {
      await nav(label).click();
      await pageTitle(title).waitFor();
      expect(await nav(label).getAttribute("aria-current")).toBe("page");
    }
  });

  it("reaches pages with the keyboard shortcuts", async () => {
    const chords: [string, string][] = [
      ["Control+i", "Import Statements"],
      ["Control+t", "Transactions"],
      ["Control+d", "Dashboard"],
      ["Control+,", "Settings"],
    ];
    for (const [chord, title] of chords) {
      await page.keyboard.press(chord);
      await pageTitle(title).waitFor();
    }
  });

  it("goes back with Alt+ArrowLeft and with the back button", async () => {
    // The history now ends … Transactions, Dashboard, (Settings shown).
    await page.keyboard.press("Alt+ArrowLeft");
    await pageTitle("Dashboard").waitFor();
    await page.getByRole("button", { name: "Go back" }).click();
    await pageTitle("Transactions").waitFor();
  });

  it("shows a toast and removes it with its close button", async () => {
    await showToast({ type: "success", message: "End-to-end toast", duration: 60_000 });
    const toast = page.getByRole("status").filter({ hasText: "End-to-end toast" });
    await toast.waitFor();
    await toast.getByRole("button", { name: "Dismiss notification" }).click();
    await toast.waitFor({ state: "detached" });
  });

  it("follows a toast's action to its page and removes the toast", async () => {
    await showToast({
      type: "info",
      message: "A toast with an action",
      duration: 60_000,
      action: { label: "Open Settings", page: "settings" },
    });
    const toast = page.getByRole("status").filter({ hasText: "A toast with an action" });
    await toast.getByRole("button", { name: "Open Settings" }).click();
    await pageTitle("Settings").waitFor();
    await toast.waitFor({ state: "detached" });
  });

  it("opens the shortcut overlay with Ctrl+/ and closes it with Escape", async () => {
    await page.keyboard.press("Control+/");
    const overlay = page.getByRole("dialog", { name: "Keyboard Shortcuts" });
    await overlay.waitFor();
    expect(await overlay.getByText("Go to Import").isVisible()).toBe(true);
    expect(await overlay.getByText("Ctrl + I", { exact: true }).isVisible()).toBe(true);
    expect(await overlay.getByText("Alt + ←", { exact: true }).isVisible()).toBe(true);
    // The transaction search is switched on, so its shortcut is listed.
    expect(await overlay.getByText("Focus search bar").isVisible()).toBe(true);
    expect(await overlay.getByText("Ctrl + F", { exact: true }).isVisible()).toBe(true);
    await page.keyboard.press("Escape");
    await overlay.waitFor({ state: "detached" });
  });

  it("sends feedback and shows that feedback is not switched on", async () => {
    await page.getByRole("button", { name: "Send feedback" }).click();
    const dialog = page.getByRole("dialog", { name: "Send feedback" });
    await dialog.waitFor();

    const send = dialog.getByRole("button", { name: "Send", exact: true });
    expect(await send.isDisabled()).toBe(true);
    await dialog.getByLabel("What's on your mind?").fill("The import page could be faster.");
    expect(await dialog.getByText("32/5000").isVisible()).toBe(true);

    await dialog.getByLabel("Email (optional)").fill("not-an-address");
    await send.click();
    await dialog.getByText("That doesn't look like an email address.").waitFor();

    await dialog.getByLabel("Email (optional)").fill("");
    await send.click();
    await dialog.getByText("Feedback isn't switched on for this build yet.").waitFor();

    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  });

  it("reopens the feedback dialog fresh", async () => {
    await page.getByRole("button", { name: "Send feedback" }).click();
    const dialog = page.getByRole("dialog", { name: "Send feedback" });
    await dialog.getByText("0/5000").waitFor();
    expect(await dialog.getByText("Feedback isn't switched on for this build yet.").count()).toBe(0);
    await dialog.getByRole("radio", { name: "Report a bug" }).click();
    await dialog.getByLabel("What went wrong?").waitFor();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
  });

  it("shows only icons in the sidebar of a narrow window", async () => {
    await page.setViewportSize({ width: 900, height: 700 });
    expect(await page.getByText("Quick Actions").isVisible()).toBe(false);
    expect(await nav("Dashboard").isVisible()).toBe(true);
    await page.setViewportSize({ width: 1200, height: 800 });
    expect(await page.getByText("Quick Actions").isVisible()).toBe(true);
  });

  it("raised no page errors", () => {
    expect(session.pageErrors).toEqual([]);
  });
});
