import { PageHeader } from "./PageHeader";
import { AboutCard } from "./settings/AboutCard";
import { AiProviderCard } from "./settings/AiProviderCard";
import { CurrencyCard } from "./settings/CurrencyCard";
import { DataManagementCard } from "./settings/DataManagementCard";
import { PrivacyCard } from "./settings/PrivacyCard";
import { UpdatesCard } from "./settings/UpdatesCard";

export default function SettingsPage() {
  return (
    <section aria-labelledby="page-title" className="mx-auto w-full max-w-2xl">
      <PageHeader title="Settings" />
      <div className="space-y-6">
        <AiProviderCard />
        <CurrencyCard />
        <PrivacyCard />
        <DataManagementCard />
        <UpdatesCard />
        <AboutCard />
      </div>
    </section>
  );
}
