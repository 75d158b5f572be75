import { useArea } from "../../bridge";
import { SettingsCard } from "./SettingsCard";

const LINK = "text-sm text-emerald-400 hover:text-emerald-300 hover:underline";

export function AboutCard() {
  const { version } = useArea("app");
  return (
    <SettingsCard title="About">
      <div className="flex items-center justify-between text-sm">
        <span className="text-neutral-400">Version</span>
        <span className="font-medium text-neutral-100 tabular-nums">{version}</span>
      </div>
      <div className="flex gap-4">
        {/* The program gives these two links no target. */}
        <button type="button" className={LINK}>
          Project Website
        </button>
        <button type="button" className={LINK}>
          Privacy Policy
        </button>
      </div>
      <p className="text-xs text-neutral-500">Kesto — AI-powered budget tracking. Your data stays on your device.</p>
    </SettingsCard>
  );
}
