#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kesto {

// Build-time switches of whole features. A switched-off feature has no screen, no menu entry
// and no shortcut; its engine may still be complete and reachable through its operations.
// The list is the same as the page's own table (ui/src/features.ts), in the same order.
enum class Feature {
  Recurring,
  Budget,
  Reports,
  Chat,
  Alerts,
  Anomalies,
  Benchmarks,
  Forecasting,
  SpendingPace,
  ReceiptImport,
  Savings,
  TransactionSearch,
  Investments,
};

struct FeatureSwitch {
  Feature feature;
  std::string_view name;  // "RECURRING", "BUDGET", …
  bool enabled;
};

// The fixed table; only the transaction search is on in this configuration.
inline constexpr std::array<FeatureSwitch, 13> kFeatureSwitches{{
    {Feature::Recurring, "RECURRING", false},
    {Feature::Budget, "BUDGET", false},
    {Feature::Reports, "REPORTS", false},
    {Feature::Chat, "CHAT", false},
    {Feature::Alerts, "ALERTS", false},
    {Feature::Anomalies, "ANOMALIES", false},
    {Feature::Benchmarks, "BENCHMARKS", false},
    {Feature::Forecasting, "FORECASTING", false},
    {Feature::SpendingPace, "SPENDING_PACE", false},
    {Feature::ReceiptImport, "RECEIPT_IMPORT", false},
    {Feature::Savings, "SAVINGS", false},
    {Feature::TransactionSearch, "TRANSACTION_SEARCH", true},
    {Feature::Investments, "INVESTMENTS", false},
}};

constexpr bool isFeatureEnabled(Feature feature) {
  for (const FeatureSwitch& s : kFeatureSwitches) {
    if (s.feature == feature) return s.enabled;
  }
  return false;
}

constexpr std::string_view featureName(Feature feature) {
  for (const FeatureSwitch& s : kFeatureSwitches) {
    if (s.feature == feature) return s.name;
  }
  return {};
}

// None for a name outside the table.
constexpr std::optional<Feature> parseFeature(std::string_view name) {
  for (const FeatureSwitch& s : kFeatureSwitches) {
    if (s.name == name) return s.feature;
  }
  return std::nullopt;
}

}  // namespace kesto
