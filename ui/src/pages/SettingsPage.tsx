import { PageHeader } from "./PageHeader";

export default function SettingsPage() {
  return (
    <section aria-labelledby="page-title">
      <PageHeader title="Settings" />
    </section>
  );
}
