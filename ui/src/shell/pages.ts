import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import { ArrowLeftRight, LayoutDashboard, Settings, Tags, Upload, type LucideIcon } from "lucide-react";
import type { PageId } from "../bridge";

export interface PageEntry {
  id: PageId;
  label: string;
  icon: LucideIcon;
  component: LazyExoticComponent<ComponentType>;
}

// Each page is its own script, loaded the first time it is shown.
export const PAGES: readonly PageEntry[] = [
  {
    id: "dashboard",
    label: "Dashboard",
    icon: LayoutDashboard,
    component: lazy(() => import("../pages/DashboardPage")),
  },
  {
    id: "transactions",
    label: "Transactions",
    icon: ArrowLeftRight,
    component: lazy(() => import("../pages/TransactionsPage")),
  },
  { id: "import", label: "Import", icon: Upload, component: lazy(() => import("../pages/ImportPage")) },
  {
    id: "categories",
    label: "Categories",
    icon: Tags,
    component: lazy(() => import("../pages/CategoriesPage")),
  },
  { id: "settings", label: "Settings", icon: Settings, component: lazy(() => import("../pages/SettingsPage")) },
];

export function pageEntry(id: PageId): PageEntry {
  return PAGES.find((page) => page.id === id) ?? PAGES[0]!;
}
