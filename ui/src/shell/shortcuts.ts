// The keyboard shortcuts: their table, chord matching and key labels.
// Pure, so that both platform profiles can be checked without a browser.
import type { FeatureTable } from "../features";
import type { OsType, PlatformProfile } from "./platform";

export type ShortcutId =
  | "goBack"
  | "goToImport"
  | "goToTransactions"
  | "goToDashboard"
  | "goToSettings"
  | "focusSearch"
  | "addTransaction"
  | "toggleShortcutOverlay"
  | "closeModal";

export interface Chord {
  /** Whether the platform's primary modifier (⌘ or Ctrl) is required. */
  primary: boolean;
  alt: boolean;
  shift: boolean;
  /** Any of these keys, compared ignoring case; the first names the chord in labels. */
  keys: string[];
}

export interface Shortcut {
  id: ShortcutId;
  label: string;
  chord: Chord;
  /** A chord that replaces `chord` on the named systems. */
  perOs?: Partial<Record<OsType, Chord>>;
  enabled: (features: FeatureTable) => boolean;
}

const primary = (...keys: string[]): Chord => ({ primary: true, alt: false, shift: false, keys });
const always = () => true;

/** In match order: the first matching shortcut wins. */
export const SHORTCUTS: readonly Shortcut[] = [
  {
    id: "goBack",
    label: "Go back",
    chord: primary("["),
    perOs: {
      windows: { primary: false, alt: true, shift: false, keys: ["ArrowLeft"] },
      linux: { primary: false, alt: true, shift: false, keys: ["ArrowLeft"] },
    },
    enabled: always,
  },
  { id: "goToImport", label: "Go to Import", chord: primary("i"), enabled: always },
  { id: "goToTransactions", label: "Go to Transactions", chord: primary("t"), enabled: always },
  { id: "goToDashboard", label: "Go to Dashboard", chord: primary("d"), enabled: always },
  { id: "goToSettings", label: "Go to Settings", chord: primary(","), enabled: always },
  {
    id: "focusSearch",
    label: "Focus search bar",
    chord: primary("f"),
    enabled: (features) => features.TRANSACTION_SEARCH,
  },
  { id: "addTransaction", label: "Add transaction", chord: primary("n"), enabled: always },
  {
    id: "toggleShortcutOverlay",
    label: "Show keyboard shortcuts",
    chord: primary("/", "k"),
    enabled: always,
  },
  {
    id: "closeModal",
    label: "Close modal / overlay",
    chord: { primary: false, alt: false, shift: false, keys: ["Escape"] },
    enabled: always,
  },
];

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export function chordFor(shortcut: Shortcut, os: OsType): Chord {
  return shortcut.perOs?.[os] ?? shortcut.chord;
}

export function enabledShortcuts(features: FeatureTable): Shortcut[] {
  return SHORTCUTS.filter((shortcut) => shortcut.enabled(features));
}

export function chordMatches(chord: Chord, press: KeyPress, profile: PlatformProfile): boolean {
  const primaryDown = profile.primaryModifier === "meta" ? press.metaKey : press.ctrlKey;
  const otherDown = profile.primaryModifier === "meta" ? press.ctrlKey : press.metaKey;
  if (primaryDown !== chord.primary || otherDown) return false;
  if (press.altKey !== chord.alt || press.shiftKey !== chord.shift) return false;
  const key = press.key.toLowerCase();
  return chord.keys.some((candidate) => candidate.toLowerCase() === key);
}

/** The first enabled shortcut whose chord matches the key press, if any. */
export function matchShortcut(
  press: KeyPress,
  profile: PlatformProfile,
  features: FeatureTable,
): ShortcutId | null {
  if (!profile.supportsKeyboardShortcuts) return null;
  for (const shortcut of enabledShortcuts(features)) {
    if (chordMatches(chordFor(shortcut, profile.os), press, profile)) return shortcut.id;
  }
  return null;
}

function keyLabel(key: string): string {
  if (key === "Escape") return "Esc";
  if (key === "ArrowLeft") return "←";
  return key.toUpperCase();
}

export function chordLabel(chord: Chord, profile: PlatformProfile): string {
  const parts: string[] = [];
  if (chord.primary) parts.push(profile.primaryModifier === "meta" ? "⌘" : "Ctrl");
  if (chord.alt) parts.push("Alt");
  if (chord.shift) parts.push("⇧");
  parts.push(keyLabel(chord.keys[0] ?? ""));
  return parts.join(" + ");
}

export function shortcutLabel(id: ShortcutId, profile: PlatformProfile): string {
  const shortcut = SHORTCUTS.find((candidate) => candidate.id === id);
  if (!shortcut) return "";
  return chordLabel(chordFor(shortcut, profile.os), profile);
}
