// Checks what the page shows with axe-core: no serious or critical violation. The page's
// content-security policy refuses injected script tags, so axe's source is evaluated
// directly in the page.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { Page } from "playwright-core";

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

interface Violation {
  id: string;
  impact: string | null;
  help: string;
  nodes: { target: string[] }[];
}

/**
 * The serious and critical violations on the page as readable lines, empty when there are
 * none; `what` names the view in the lines.
 */
export async function axeViolations(page: Page, what: string): Promise<string[]> {
  const loaded = await page.evaluate(() => "axe" in window);
  if (!loaded) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run: (context: Document, options: object) => Promise<{ violations: Violation[] }> } }).axe;
    const result = await axe.run(document, { resultTypes: ["violations"] });
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.map((n) => ({ target: n.target })) }));
  });
  return violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${what}: ${v.id} (${v.impact}) ${v.help} at ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
}

/** Fails with the list of serious and critical violations, if any. */
export async function expectAccessible(page: Page, what: string): Promise<void> {
  const found = await axeViolations(page, what);
  if (found.length > 0) throw new Error(`Accessibility violations:\n${found.join("\n")}`);
}
