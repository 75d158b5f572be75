// Build-time feature switches. A switched-off feature has no screen, no menu
// entry and no shortcut. Only the transaction search is on in this configuration.
export const features = {
  RECURRING: false,
  BUDGET: false,
  REPORTS: false,
  CHAT: false,
  ALERTS: false,
  ANOMALIES: false,
  BENCHMARKS: false,
  FORECASTING: false,
  SPENDING_PACE: false,
  RECEIPT_IMPORT: false,
  SAVINGS: false,
  TRANSACTION_SEARCH: true,
  INVESTMENTS: false,
} as const satisfies Record<string, boolean>;

export type FeatureName = keyof typeof features;
export type FeatureTable = Readonly<Record<FeatureName, boolean>>;
