import { useEffect, useLayoutEffect } from "react";
import { useAccessRefused, useArea } from "../bridge";
import { ErrorBoundary } from "./ErrorBoundary";
import { Frame } from "./Frame";
import { HostDialogs } from "./HostDialogs";
import { ToastStack } from "./ToastStack";

function StartupFailure({ error }: { error: string | null }) {
  return (
    <div role="alert" className="flex h-full items-center justify-center bg-neutral-950 p-8">
      <p className="max-w-2xl text-center text-base text-red-400">
        {`Failed to initialize database: ${error ?? ""}`}
      </p>
    </div>
  );
}

// The page holds its token in memory only, so a reload by hand or an old address arrives
// without it.
function AccessRefused() {
  return (
    <div role="alert" className="flex h-full items-center justify-center bg-neutral-950 p-8">
      <div className="max-w-xl text-center">
        <h1 className="text-lg font-semibold text-neutral-100">This page is no longer connected to Kesto</h1>
        <p className="mt-2 text-sm text-neutral-400">
          Open the address Kesto printed when it started (the one ending in #token=…) to use it again.
        </p>
      </div>
    </div>
  );
}

export function App() {
  const app = useArea("app");
  const refused = useAccessRefused();

  useEffect(() => {
    if (app.osType) document.documentElement.dataset.os = app.osType;
  }, [app.osType]);

  // The splash stays until the core has finished starting, either way.
  useLayoutEffect(() => {
    if (app.status !== "starting" || refused) document.getElementById("boot")?.remove();
  }, [app.status, refused]);

  if (refused) return <AccessRefused />;
  // Toasts stand outside start-up: they show over the splash too.
  if (app.status === "starting") return <ToastStack />;

  return (
    <>
      {app.status === "failed" ? (
        <StartupFailure error={app.error} />
      ) : (
        <ErrorBoundary>
          <Frame />
        </ErrorBoundary>
      )}
      <ToastStack />
      <HostDialogs />
    </>
  );
}
