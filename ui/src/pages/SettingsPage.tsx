import { PageHeader } from "./PageHeader";
import { AiProviderCard } from "./settings/AiProviderCard";

export default function SettingsPage() {
  return (
    <section aria-labelledby="page-title" className="mx-auto w-full max-w-2xl">
      <PageHeader title="Settings" />
      <div className="space-y-6">
        <AiProviderCard />
      </div>
    </section>
  );
}
