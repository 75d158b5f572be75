import { Suspense, useMemo, useState } from "react";
import { useArea } from "../bridge";
import { features } from "../features";
import { FeedbackDialog } from "./FeedbackDialog";
import { Header } from "./Header";
import { pageEntry } from "./pages";
import { PageSkeleton } from "./PageSkeleton";
import { platformProfile } from "./platform";
import { ShortcutOverlay } from "./ShortcutOverlay";
import { shortcutLabel } from "./shortcuts";
import { Sidebar } from "./Sidebar";
import { UpdateBanner } from "./UpdateBanner";
import { UpdateOverlay } from "./UpdateOverlay";
import { useShortcuts } from "./useShortcuts";

export function Frame() {
  const app = useArea("app");
  const navigation = useArea("navigation");
  const feedback = useArea("feedback");
  const [overlayOpen, setOverlayOpen] = useState(false);

  const profile = useMemo(() => platformProfile(app.osType), [app.osType]);
  useShortcuts(profile, features, { overlayOpen, setOverlayOpen });

  const page = pageEntry(navigation.activePage);
  const Page = page.component;

  return (
    <div className="flex h-full overflow-hidden bg-neutral-950">
      <Sidebar activePage={page.id} importShortcutLabel={shortcutLabel("goToImport", profile)} />
      <div className="flex min-w-0 flex-1 flex-col">
        {/* Update banner slot. */}
        <UpdateBanner />
        <Header canGoBack={navigation.pageHistory.length > 0} version={app.version} />
        <main className="min-h-0 flex-1 overflow-y-auto">
          <div className="mx-auto w-full max-w-7xl px-4 py-6 lg:px-8 lg:py-8">
            <Suspense key={page.id} fallback={<PageSkeleton page={page.id} />}>
              <Page />
            </Suspense>
          </div>
        </main>
      </div>

      {/* Over everything: the required-update overlay slot, the shortcut overlay, the feedback dialog. */}
      <UpdateOverlay />
      {overlayOpen && (
        <ShortcutOverlay profile={profile} features={features} onClose={() => setOverlayOpen(false)} />
      )}
      {feedback.isModalOpen && <FeedbackDialog />}
    </div>
  );
}
