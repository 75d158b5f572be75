import { useEffect, useLayoutEffect } from "react";
import { useArea } from "../bridge";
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

export function App() {
  const app = useArea("app");

  useEffect(() => {
    if (app.osType) document.documentElement.dataset.os = app.osType;
  }, [app.osType]);

  // The splash stays until the core has finished starting, either way.
  useLayoutEffect(() => {
    if (app.status !== "starting") document.getElementById("boot")?.remove();
  }, [app.status]);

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
