import { PageHeader } from "./PageHeader";

export default function CategoriesPage() {
  return (
    <section aria-labelledby="page-title">
      <PageHeader title="Categories" />
    </section>
  );
}
