import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { INVALID_KEY, startJsonService, textMessage, type JsonService } from "../../tests/faults/fake_services.mjs";
import { startKesto, navEntry, picker, type KestoSession } from "./kesto";

const GOOD_KEY = "sk-ant-e2e-good-4f1c9a";
const BAD_KEY = "sk-ant-e2e-bad-77d0e2";

interface SeenRequest {
  method: string;
  path: string;
  apiKey: string | undefined;
  body: string;
}

// A stand-in for the Messages API: one key is valid, every model call is recorded.
async function fakeMessagesApi(): Promise<JsonService & { seen: SeenRequest[] }> {
  const seen: SeenRequest[] = [];
  const models = [
    { id: "claude-haiku-4-5-20251001", display_name: "Claude Haiku 4.5", created_at: "2025-10-01T00:00:00Z" },
    { id: "claude-legacy-1", display_name: "Claude Legacy", created_at: "2026-03-01T00:00:00Z", unstructured: true },
    { id: "claude-opus-9", display_name: "Claude Opus 9", created_at: "2026-05-01T00:00:00Z" },
  ].map(({ unstructured, ...model }) => ({
    ...model,
    type: "model",
    capabilities: { structured_outputs: { supported: !unstructured } },
  }));

  const service = await startJsonService((request, reply) => {
    const apiKey = request.headers["x-api-key"] as string | undefined;
    seen.push({ method: request.method, path: request.path, apiKey, body: request.body });
    if (request.method === "POST" && request.path === "/v1/messages") {
      if (apiKey !== GOOD_KEY) {
        reply(401, INVALID_KEY);
        return;
      }
      reply(200, textMessage("h", "max_tokens"));
      return;
    }
    if (request.method === "GET" && request.path === "/v1/models") {
      reply(200, { data: models, has_more: false, first_id: models[0]!.id, last_id: models.at(-1)!.id });
      return;
    }
    reply(404, { type: "error", error: { type: "not_found_error", message: "Not found" } });
  });
  return { ...service, seen };
}

function filesHolding(dir: string, text: string): string[] {
  const found: string[] = [];
  for (const entry of readdirSync(dir, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue;
    const path = join(entry.parentPath, entry.name);
    if (readFileSync(path).includes(text)) found.push(path);
  }
  return found;
}

let fake: Awaited<ReturnType<typeof fakeMessagesApi>>;
let session: KestoSession;
let page: Page;

beforeAll(async () => {
  fake = await fakeMessagesApi();
  session = await startKesto({ KESTO_ANTHROPIC_BASE_URL: fake.baseUrl });
  page = session.page;
});

afterAll(async () => {
  await session?.close();
  await fake?.close();
});

const keyField = () => page.getByLabel("API Key", { exact: true });
const keyStatus = () => page.getByTestId("api-key-status");
const testButton = () => page.getByRole("button", { name: "Test Key", exact: true });
const modelPicker = () => picker(page, "Model");
const option = (name: string) => page.getByRole("option", { name, exact: true });

async function openSettings(): Promise<void> {
  await navEntry(page, "Settings").click();
  await page.getByRole("heading", { level: 1, name: "Settings", exact: true }).waitFor();
}

describe("the AI Provider settings", () => {
  it("starts without a key, with OpenAI offered but not choosable", async () => {
    await openSettings();
    await page.getByRole("heading", { name: "AI Provider" }).waitFor();
    expect(await keyStatus().textContent()).toBe("Not configured");
    expect(await keyField().getAttribute("placeholder")).toBe("sk-ant-...");
    expect(await testButton().isDisabled()).toBe(true);
    expect(await modelPicker().isDisabled()).toBe(true);
    expect(await modelPicker().textContent()).toContain("Set an API key to see available models");

    await picker(page, "Provider").click();
    expect(await option("OpenAI (Coming soon)").isDisabled()).toBe(true);
    await option("Anthropic").click();
    expect(await picker(page, "Provider").textContent()).toContain("Anthropic");
  });

  it("tests a valid key, lists the models and switches away from a model the list lacks", async () => {
    await keyField().fill(GOOD_KEY);
    expect(await keyField().getAttribute("type")).toBe("password");
    await page.getByRole("button", { name: "Show", exact: true }).click();
    expect(await keyField().getAttribute("type")).toBe("text");
    await page.getByRole("button", { name: "Hide", exact: true }).click();
    expect(await keyField().getAttribute("type")).toBe("password");

    await testButton().click();
    await page.getByText("Valid ✓", { exact: true }).waitFor();
    const keyTests = fake.seen.filter((r) => r.path === "/v1/messages");
    expect(keyTests.at(-1)).toMatchObject({ method: "POST", apiKey: GOOD_KEY });
    expect(JSON.parse(keyTests.at(-1)!.body)).toEqual({
      model: "claude-haiku-4-5-20251001",
      max_tokens: 1,
      messages: [{ role: "user", content: "hi" }],
    });

    // The default model is not in the fetched list: the newest takes its place.
    await page
      .getByRole("status")
      .filter({ hasText: "Your selected model can't import statements, so it was switched to Claude Opus 9." })
      .waitFor();
    await expect.poll(() => modelPicker().textContent()).toContain("Claude Opus 9");
  });

  it("picks a model from the fetched list", async () => {
    await modelPicker().click();
    expect(await option("Claude Legacy").count()).toBe(0); // cannot give structured output
    await option("Claude Haiku 4.5").click();
    await expect.poll(() => modelPicker().textContent()).toContain("Claude Haiku 4.5");
    await expect
      .poll(() => JSON.parse(readFileSync(join(session.dataDir, "settings.json"), "utf8")).model)
      .toBe("claude-haiku-4-5-20251001");
    await page.getByText(
      "Sonnet is more accurate for complex statements. Haiku is faster and cheaper for simple ones.",
    ).waitFor();
  });

  it("shows the service's message for an invalid key", async () => {
    await keyField().fill(BAD_KEY);
    await testButton().click();
    await page.getByText("Invalid ✗", { exact: true }).waitFor();
    await page.getByText("invalid x-api-key", { exact: true }).waitFor();
    expect(fake.seen.filter((r) => r.path === "/v1/messages").at(-1)?.apiKey).toBe(BAD_KEY);
    await expect.poll(() => modelPicker().isDisabled()).toBe(true);
  });

  it("fills the key field from the stored key, and keeps the key out of the state and the files", async () => {
    await session.reload();
    await openSettings();
    await expect.poll(() => keyField().inputValue()).toBe(BAD_KEY);

    const state = JSON.stringify(await session.get("/api/state"));
    for (const key of [GOOD_KEY, BAD_KEY]) {
      expect(state).not.toContain(key);
      expect(filesHolding(session.dataDir, key)).toEqual([]);
    }
  });

  it("clears the key when the field is left empty", async () => {
    const requestsBefore = fake.seen.length;
    await keyField().fill("");
    await keyField().blur();
    await page.getByText("Not configured", { exact: true }).waitFor();
    await session.reload();
    await openSettings();
    await keyStatus().waitFor();
    expect(await keyField().inputValue()).toBe("");
    expect(await keyStatus().textContent()).toBe("Not configured");
    expect(fake.seen.length).toBe(requestsBefore);
    expect(session.pageErrors).toEqual([]);
  });
});
