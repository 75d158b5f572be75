import { PageHeader } from "./PageHeader";

export default function ImportPage() {
  return (
    <section aria-labelledby="page-title">
      <PageHeader title="Import Statements" />
    </section>
  );
}
