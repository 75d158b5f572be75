import { PageHeader } from "./PageHeader";

export default function TransactionsPage() {
  return (
    <section aria-labelledby="page-title">
      <PageHeader title="Transactions" />
    </section>
  );
}
