import { useId } from "react";
import type { FeatureTable } from "../features";
import type { PlatformProfile } from "./platform";
import { chordFor, chordLabel, enabledShortcuts } from "./shortcuts";

export interface ShortcutOverlayProps {
  profile: PlatformProfile;
  features: FeatureTable;
  onClose: () => void;
}

/** Every enabled shortcut with its keys; a press outside the panel closes it. */
export function ShortcutOverlay({ profile, features, onClose }: ShortcutOverlayProps) {
  const titleId = useId();
  return (
    <div
      className="fixed inset-0 z-[65] flex items-center justify-center bg-black/60 p-4 backdrop-blur-sm"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="w-full max-w-md rounded-xl border border-neutral-800 bg-neutral-900 p-5 shadow-2xl"
      >
        <h2 id={titleId} className="mb-4 text-base font-semibold text-neutral-100">
          Keyboard Shortcuts
        </h2>
        <ul className="divide-y divide-neutral-800">
          {enabledShortcuts(features).map((shortcut) => (
            <li key={shortcut.id} className="flex items-center justify-between py-2 text-sm">
              <span className="text-neutral-300">{shortcut.label}</span>
              <kbd className="rounded-md border border-neutral-700 bg-neutral-800 px-2 py-0.5 font-sans text-xs text-neutral-300">
                {chordLabel(chordFor(shortcut, profile.os), profile)}
              </kbd>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
