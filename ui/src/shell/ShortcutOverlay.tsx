import { Heading } from "react-aria-components";
import { Overlay } from "../controls/Modal";
import type { FeatureTable } from "../features";
import type { PlatformProfile } from "./platform";
import { chordFor, chordLabel, enabledShortcuts } from "./shortcuts";

export interface ShortcutOverlayProps {
  profile: PlatformProfile;
  features: FeatureTable;
  onClose: () => void;
}

/** Every enabled shortcut with its keys; Escape or a press outside the panel closes it. */
export function ShortcutOverlay({ profile, features, onClose }: ShortcutOverlayProps) {
  return (
    <Overlay onClose={onClose} className="max-w-md p-5">
      <Heading slot="title" className="mb-4 text-base font-semibold text-neutral-100">
        Keyboard Shortcuts
      </Heading>
      <ul className="divide-y divide-neutral-800 overflow-y-auto">
        {enabledShortcuts(features).map((shortcut) => (
          <li key={shortcut.id} className="flex items-center justify-between py-2 text-sm">
            <span className="text-neutral-300">{shortcut.label}</span>
            <kbd className="rounded-md border border-neutral-700 bg-neutral-800 px-2 py-0.5 font-sans text-xs text-neutral-300">
              {chordLabel(chordFor(shortcut, profile.os), profile)}
            </kbd>
          </li>
        ))}
      </ul>
    </Overlay>
  );
}
