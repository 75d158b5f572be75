#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "storage/default_categories.h"

namespace kesto {

struct Transaction;

// Category ids with a fixed meaning everywhere.
inline constexpr std::string_view kUncategorizedId = "uncategorized";
inline constexpr std::string_view kIncomeId = "income";
inline constexpr std::string_view kTransfersId = "transfers";
inline constexpr std::string_view kCreditCardPaymentsId = "credit_card_payments";
inline constexpr std::string_view kInvestmentId = "investment";

// {transfers, credit_card_payments} plus every category named "Transfers" or "Credit Card
// Payments" in any letter case: categories an import created from such names count too.
std::set<std::string> transferCategoryIds(const std::vector<Category>& categories);
// {credit_card_payments} plus every category named "Credit Card Payments" in any letter case.
std::set<std::string> creditCardPaymentCategoryIds(const std::vector<Category>& categories);

// The test that leaves a transaction out of spending totals: excluded, investment, or a
// transfer-like category of the list it was built from.
class SpendingExclusion {
 public:
  explicit SpendingExclusion(std::set<std::string> transferIds)
      : transferIds_(std::move(transferIds)) {}
  bool operator()(const Transaction& transaction) const;
  bool operator()(std::string_view categoryId, bool isExcluded) const;

 private:
  std::set<std::string> transferIds_;
};
SpendingExclusion isExcludedFromSpending(const std::vector<Category>& categories);

// By id only (names are not consulted): excluded, investment, transfers or credit-card
// payments.
bool isNonSpendingCategory(std::string_view categoryId, bool isExcluded = false);
// Excluded, or the investment category.
bool isInvestmentOrExcluded(std::string_view categoryId, bool isExcluded = false);

// Colour tokens shared by the lists and the charts.
inline constexpr std::string_view categoryGreen = "#4CAF50";
inline constexpr std::string_view defaultCategoryColor = categoryGreen;  // new-category form
inline constexpr std::string_view uncategorized = "#BDBDBD";
inline constexpr std::string_view uncategorizedColor = uncategorized;  // unknown categories too
inline constexpr std::string_view gray500 = "#6b7280";
inline constexpr std::string_view defaultCategoryFallback = gray500;  // pill of an unknown id
inline constexpr std::string_view chartGrid = "#262626";
inline constexpr std::string_view chartAxisTick = "#525252";
inline constexpr std::string_view chartTooltipBackground = "#171717";
inline constexpr std::string_view chartTooltipBorder = "#262626";
inline constexpr std::string_view chartTooltipLabel = "#ffffff";
inline constexpr std::string_view chartTooltipText = "#d4d4d4";
inline constexpr std::string_view chartBarHover = "rgba(255, 255, 255, 0.04)";

// Alpha suffixes appended to a stored category colour where it fills a background.
inline constexpr std::string_view kPillTintAlpha = "15";      // category pill of a row
inline constexpr std::string_view kIconTileTintAlpha = "20";  // icon tile of a category card

}  // namespace kesto
