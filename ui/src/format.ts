// Money as the core writes it: en-US currency style; no decimals for JPY and KRW.

const WHOLE_UNIT_CURRENCIES = new Set(["JPY", "KRW"]);

export function formatCurrency(amount: number, currency: string): string {
  const digits = WHOLE_UNIT_CURRENCIES.has(currency) ? 0 : 2;
  try {
    return new Intl.NumberFormat("en-US", {
      style: "currency",
      currency,
      minimumFractionDigits: digits,
      maximumFractionDigits: digits,
    }).format(amount);
  } catch {
    return `${amount.toFixed(2)} ${currency}`;
  }
}
