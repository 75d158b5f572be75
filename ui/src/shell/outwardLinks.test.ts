import { describe, expect, it } from "vitest";
import { isOutwardClick, type LinkClick } from "./outwardLinks";

const click = (overrides: Partial<LinkClick>): LinkClick => ({
  button: 0,
  ctrlKey: false,
  shiftKey: false,
  altKey: false,
  metaKey: false,
  target: "_blank",
  href: "https://example.org/help",
  ...overrides,
});

describe("isOutwardClick", () => {
  it.each([
    ["target _blank https", {}, true],
    ["mailto", { href: "mailto:someone@example.org" }, true],
    ["tel", { href: "tel:+15550100" }, true],
    ["ctrl-click without target", { target: "", ctrlKey: true }, true],
    ["shift-click without target", { target: "", shiftKey: true }, true],
    ["plain click without target", { target: "" }, false],
    ["alt-click", { altKey: true }, false],
    ["meta-click", { metaKey: true }, false],
    ["middle button", { button: 1 }, false],
    ["javascript url", { href: "javascript:alert(1)" }, false],
    ["file url", { href: "file:///etc/passwd" }, false],
  ] as const)("%s → %s", (_name, overrides, expected) => {
    expect(isOutwardClick(click(overrides))).toBe(expected);
  });
});
