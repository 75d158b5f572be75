import { useArea, type CategoryTab } from "../bridge";
import { cx } from "../controls/cx";
import { runCategoryOp } from "./categories/actions";
import { CategoriesTab } from "./categories/CategoriesTab";
import { RulesTab } from "./categories/RulesTab";
import { PageHeader } from "./PageHeader";

const TABS: readonly (readonly [CategoryTab, string])[] = [
  ["categories", "Categories"],
  ["merchantRules", "Merchant Rules"],
];

export default function CategoriesPage() {
  const { activeTab } = useArea("category");
  return (
    <section aria-labelledby="page-title">
      <PageHeader title="Categories" />
      <div role="tablist" className="mb-6 flex gap-6 border-b border-neutral-800">
        {TABS.map(([tab, label]) => (
          <button
            key={tab}
            type="button"
            role="tab"
            aria-selected={activeTab === tab}
            onClick={() => void runCategoryOp("category/setActiveTab", { tab })}
            className={cx(
              "-mb-px border-b-2 pb-3 text-xs font-semibold tracking-wider uppercase transition-colors",
              activeTab === tab ? "border-emerald-500 text-emerald-400" : "border-transparent text-neutral-400 hover:text-neutral-200",
            )}
          >
            {label}
          </button>
        ))}
      </div>
      {activeTab === "merchantRules" ? <RulesTab /> : <CategoriesTab />}
    </section>
  );
}
