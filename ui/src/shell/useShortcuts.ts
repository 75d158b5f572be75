import { useEffect, useRef } from "react";
import { getArea } from "../bridge";
import type { FeatureTable } from "../features";
import type { PlatformProfile } from "./platform";
import { closeFeedback, goBack, navigateTo } from "./navigationActions";
import { runShellAction } from "./shellActions";
import { matchShortcut, type ShortcutId } from "./shortcuts";

export interface ShortcutHandlers {
  overlayOpen: boolean;
  setOverlayOpen: (open: boolean) => void;
}

/** Listens for the shortcuts on the whole window while the frame is shown. */
export function useShortcuts(profile: PlatformProfile, features: FeatureTable, handlers: ShortcutHandlers): void {
  const latest = useRef(handlers);
  latest.current = handlers;

  useEffect(() => {
    if (!profile.supportsKeyboardShortcuts) return;

    const run = (id: ShortcutId) => {
      const { overlayOpen, setOverlayOpen } = latest.current;
      switch (id) {
        case "goBack":
          goBack();
          break;
        case "goToImport":
          navigateTo("import");
          break;
        case "goToTransactions":
          navigateTo("transactions");
          break;
        case "goToDashboard":
          navigateTo("dashboard");
          break;
        case "goToSettings":
          navigateTo("settings");
          break;
        case "focusSearch":
          if (getArea("navigation").activePage === "transactions") runShellAction("focusSearch");
          break;
        case "addTransaction":
          if (getArea("navigation").activePage === "transactions") runShellAction("addTransaction");
          break;
        case "toggleShortcutOverlay":
          setOverlayOpen(!overlayOpen);
          break;
        case "closeModal":
          if (overlayOpen) setOverlayOpen(false);
          else if (getArea("feedback").isModalOpen) closeFeedback();
          else runShellAction("closeModal");
          break;
      }
    };

    const onKeyDown = (event: KeyboardEvent) => {
      if (event.isComposing) return;
      const id = matchShortcut(event, profile, features);
      if (!id) return;
      event.preventDefault();
      run(id);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [profile, features]);
}

