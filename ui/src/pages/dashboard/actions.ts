import { fireOp, type DateRangePreset, type StepDirection } from "../../bridge";

// The page's calls into the `dashboard` area. Each change first updates the state, so the
// controls answer at once, then reloads the figures behind them.

export function loadDashboard(): void {
  fireOp("dashboard/loadDashboard", {});
}

export function choosePreset(dateRangePreset: DateRangePreset): void {
  fireOp("dashboard/setDashboardDatePreset", { dateRangePreset });
  loadDashboard();
}

export function chooseCustomDates(customDateStart: string | null, customDateEnd: string | null): void {
  fireOp("dashboard/setDashboardCustomDates", { customDateStart, customDateEnd });
  loadDashboard();
}

export function stepPeriod(direction: StepDirection): void {
  fireOp("dashboard/stepPeriod", { direction });
  loadDashboard();
}

export function showLatestData(): void {
  fireOp("dashboard/showLatestData", {});
  loadDashboard();
}

export function setExcludeTransfers(current: boolean, next: boolean): void {
  if (current === next) return;
  fireOp("dashboard/setDashboardExcludeTransfers", { excludeTransfers: next });
  loadDashboard();
}

export const openCategory = (categoryId: string) => fireOp("dashboard/openCategory", { categoryId });
export const openMerchant = (merchant: string) => fireOp("dashboard/openMerchant", { merchant });
export const openMonth = (month: string) => fireOp("dashboard/openMonth", { month });
export const goToImport = () => fireOp("dashboard/goToImport", {});
export const addTransactionManually = () => fireOp("dashboard/addTransactionManually", {});
