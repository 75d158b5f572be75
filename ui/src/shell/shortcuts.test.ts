import { describe, expect, it } from "vitest";
import { features, type FeatureTable } from "../features";
import { platformProfile } from "./platform";
import { matchShortcut, shortcutLabel, type KeyPress, type ShortcutId } from "./shortcuts";

const mac = platformProfile("macos");
const linux = platformProfile("linux");
const windows = platformProfile("windows");

function press(key: string, mods: Partial<Omit<KeyPress, "key">> = {}): KeyPress {
  return { key, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods };
}

describe("matchShortcut", () => {
  const cases: [string, ReturnType<typeof platformProfile>, KeyPress, ShortcutId | null][] = [
    ["macOS ⌘+T opens Transactions", mac, press("t", { metaKey: true }), "goToTransactions"],
    ["macOS Ctrl+T does nothing", mac, press("t", { ctrlKey: true }), null],
    ["macOS ⌘+Shift+T does nothing", mac, press("T", { metaKey: true, shiftKey: true }), null],
    ["macOS ⌘+Ctrl+T does nothing", mac, press("t", { metaKey: true, ctrlKey: true }), null],
    ["Linux Ctrl+F focuses the search", linux, press("f", { ctrlKey: true }), "focusSearch"],
    ["macOS ⌘+[ goes back", mac, press("[", { metaKey: true }), "goBack"],
    ["macOS Alt+← does not go back", mac, press("ArrowLeft", { altKey: true }), null],
    ["Linux Ctrl+I opens Import", linux, press("i", { ctrlKey: true }), "goToImport"],
    ["Linux Ctrl+I with caps lock still matches", linux, press("I", { ctrlKey: true }), "goToImport"],
    ["Linux Ctrl+T opens Transactions", linux, press("t", { ctrlKey: true }), "goToTransactions"],
    ["Linux ⌘+T does nothing", linux, press("t", { metaKey: true }), null],
    ["Linux Ctrl+D opens Dashboard", linux, press("d", { ctrlKey: true }), "goToDashboard"],
    ["Linux Ctrl+, opens Settings", linux, press(",", { ctrlKey: true }), "goToSettings"],
    ["Linux Ctrl+N adds a transaction", linux, press("n", { ctrlKey: true }), "addTransaction"],
    ["Linux Alt+← goes back", linux, press("ArrowLeft", { altKey: true }), "goBack"],
    ["Linux Ctrl+Alt+← does nothing", linux, press("ArrowLeft", { altKey: true, ctrlKey: true }), null],
    ["Linux Ctrl+[ does nothing", linux, press("[", { ctrlKey: true }), null],
    ["Windows Alt+← goes back", windows, press("ArrowLeft", { altKey: true }), "goBack"],
    ["Linux Ctrl+/ toggles the overlay", linux, press("/", { ctrlKey: true }), "toggleShortcutOverlay"],
    ["Linux Ctrl+K toggles the overlay", linux, press("k", { ctrlKey: true }), "toggleShortcutOverlay"],
    ["Escape closes", linux, press("Escape"), "closeModal"],
    ["Shift+Escape does nothing", linux, press("Escape", { shiftKey: true }), null],
    ["a plain letter does nothing", linux, press("t"), null],
  ];

  it.each(cases)("%s", (_name, profile, keyPress, expected) => {
    expect(matchShortcut(keyPress, profile, features)).toBe(expected);
  });

  it("the search shortcut follows its feature switch", () => {
    const withSearch: FeatureTable = { ...features, TRANSACTION_SEARCH: true };
    const withoutSearch: FeatureTable = { ...features, TRANSACTION_SEARCH: false };
    expect(matchShortcut(press("f", { metaKey: true }), mac, withSearch)).toBe("focusSearch");
    expect(matchShortcut(press("f", { metaKey: true }), mac, withoutSearch)).toBeNull();
  });

  it("mobile systems have no shortcuts", () => {
    expect(matchShortcut(press("Escape"), platformProfile("ios"), features)).toBeNull();
  });
});

describe("shortcutLabel", () => {
  const cases: [ShortcutId, string, string][] = [
    ["goBack", "macos", "⌘ + ["],
    ["goBack", "linux", "Alt + ←"],
    ["goBack", "windows", "Alt + ←"],
    ["goToImport", "linux", "Ctrl + I"],
    ["goToImport", "macos", "⌘ + I"],
    ["goToSettings", "linux", "Ctrl + ,"],
    ["toggleShortcutOverlay", "macos", "⌘ + /"],
    ["toggleShortcutOverlay", "linux", "Ctrl + /"],
    ["closeModal", "linux", "Esc"],
  ];

  it.each(cases)("%s on %s is %s", (id, os, expected) => {
    expect(shortcutLabel(id, platformProfile(os))).toBe(expected);
  });
});
