// Colours shared by the spending charts.
export const chartColors = {
  chartGrid: "#262626",
  chartAxisTick: "#525252",
  chartTooltipBackground: "#171717",
  chartTooltipBorder: "#262626",
  chartTooltipLabel: "#ffffff",
  chartTooltipText: "#d4d4d4",
  chartBarHover: "rgba(255, 255, 255, 0.04)",
  uncategorizedColor: "#BDBDBD",
} as const;

export const CHART_ANIMATION_MS = 600;

export const tooltipBoxStyle = {
  backgroundColor: chartColors.chartTooltipBackground,
  border: `1px solid ${chartColors.chartTooltipBorder}`,
  borderRadius: "0.5rem",
  padding: "0.5rem 0.75rem",
  fontSize: 12,
} as const;
