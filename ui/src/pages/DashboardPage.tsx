import { PageHeader } from "./PageHeader";

export default function DashboardPage() {
  return (
    <section aria-labelledby="page-title">
      <PageHeader title="Dashboard" />
    </section>
  );
}
