import { useEffect, useRef, useState } from "react";
import { callOp, describe, logLine, useArea, type UpdateInfo, type UpdateStage } from "../../bridge";
import { SettingsCard } from "./SettingsCard";

interface Row {
  text: string;
  button: string;
  action: "check" | "install" | "restart" | null;
}

function rowFor(stage: UpdateStage, update: UpdateInfo | null, percent: number): Row {
  switch (stage) {
    case "checking":
      return { text: "Checking…", button: "Check for updates", action: null };
    case "upToDate":
      return { text: "Kesto is up to date.", button: "Check for updates", action: "check" };
    case "available":
      return { text: `Version ${update?.version ?? ""} is available.`, button: "Download and install", action: "install" };
    case "downloading":
      return { text: `Downloading… ${percent}%`, button: "Check for updates", action: null };
    case "installed":
      return { text: "Check for updates", button: "Restart to finish", action: "restart" };
    case "failed":
      return { text: "Could not check for updates.", button: "Check for updates", action: "check" };
    default:
      return { text: "Check for updates", button: "Check for updates", action: "check" };
  }
}

export function UpdatesCard() {
  const { percentComplete } = useArea("updateNotice");
  const [stage, setStage] = useState<UpdateStage>("idle");
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const mounted = useRef(true);

  // One quiet check on opening: a find shows, nothing found leaves the section as it is.
  useEffect(() => {
    mounted.current = true;
    callOp("updateNotice/checkForUpdate", {})
      .then((found) => {
        if (mounted.current && found) {
          setUpdate(found);
          setStage("available");
        }
      })
      .catch((error: unknown) => logLine(`[Settings] update check failed: ${describe(error)}`));
    return () => {
      mounted.current = false;
    };
  }, []);

  const check = async () => {
    setStage("checking");
    let found: UpdateInfo | null = null;
    try {
      found = await callOp("updateNotice/checkForUpdate", {});
    } catch (error) {
      logLine(`[Settings] update check failed: ${describe(error)}`);
    }
    if (!mounted.current) return;
    setUpdate(found);
    setStage(found ? "available" : "upToDate");
  };

  const install = async () => {
    setStage("downloading");
    let installed = false;
    try {
      installed = await callOp("updateNotice/downloadAndInstallUpdate", {});
    } catch (error) {
      logLine(`[Settings] update install failed: ${describe(error)}`);
    }
    if (mounted.current) setStage(installed ? "installed" : "failed");
  };

  const restart = () => {
    callOp("updateNotice/restartApp", {}).catch((error: unknown) =>
      logLine(`[Settings] restart failed: ${describe(error)}`),
    );
  };

  const row = rowFor(stage, update, stage === "downloading" ? percentComplete : 0);
  const onClick = row.action === "check" ? check : row.action === "install" ? install : row.action === "restart" ? restart : undefined;

  return (
    <SettingsCard title="Updates">
      <div className="flex items-center justify-between gap-4">
        <p className="text-sm text-neutral-200" data-testid="update-state">
          {row.text}
        </p>
        <button
          type="button"
          disabled={row.action === null}
          onClick={() => void onClick?.()}
          className="text-sm font-medium text-emerald-400 hover:text-emerald-300 hover:underline disabled:cursor-not-allowed disabled:text-neutral-600 disabled:no-underline"
        >
          {row.button}
        </button>
      </div>
    </SettingsCard>
  );
}
