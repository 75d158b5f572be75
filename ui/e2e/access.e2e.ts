// How the page reaches the bridge: the token from the address fragment, held in memory and sent
// as a header on every request, the event stream included; never a cookie.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page, Request } from "playwright-core";
import { startKesto, type KestoSession } from "./kesto";

let session: KestoSession;
let page: Page;
let origin: string;

beforeAll(async () => {
  session = await startKesto();
  page = session.page;
  origin = new URL(session.url).origin;
});

afterAll(async () => {
  await session?.close();
});

const pageTitle = (text: string) => page.getByRole("heading", { level: 1, name: text, exact: true });

// An operation from outside the page, on a connection of its own: its effect can reach the page
// only through the event stream.
const opFromOutside = async (name: string, args: unknown) => (await session.kesto.post(name, args)).status;

describe("the page's access to the bridge", () => {
  it("takes the token out of the address, sends it as a header and sets no cookie", async () => {
    const apiRequests: Request[] = [];
    const listener = (request: Request) => {
      if (new URL(request.url()).pathname.startsWith("/api/")) apiRequests.push(request);
    };
    page.on("request", listener);
    await session.reload();
    await pageTitle("Dashboard").waitFor();
    page.off("request", listener);

    expect(page.url()).toBe(`${origin}/`);
    expect(await page.evaluate(() => window.location.hash)).toBe("");
    expect(await page.context().cookies()).toEqual([]);
    expect(await page.evaluate(() => document.cookie)).toBe("");

    const paths = apiRequests.map((request) => new URL(request.url()).pathname);
    expect(paths).toContain("/api/state");
    expect(paths).toContain("/api/events");
    for (const request of apiRequests) {
      const headers = await request.allHeaders();
      expect(headers.authorization, request.url()).toBe(`Bearer ${session.token}`);
      expect(headers.cookie, request.url()).toBeUndefined();
    }
  });

  it("receives state changes through the event stream after the token left the address", async () => {
    expect(await opFromOutside("navigation/setActivePage", { page: "settings" })).toBe(200);
    await pageTitle("Settings").waitFor();
    expect(await opFromOutside("navigation/setActivePage", { page: "import" })).toBe(200);
    await pageTitle("Import Statements").waitFor();
  });

  it("says it is no longer connected when loaded again without the token, and works again from the address", async () => {
    await page.reload();
    const alert = page.getByRole("alert").filter({ hasText: "This page is no longer connected to Kesto" });
    await alert.waitFor();
    expect(await page.locator("#boot").count()).toBe(0);

    await session.reload();
    await pageTitle("Import Statements").waitFor();
    expect(await alert.count()).toBe(0);
  });
});
