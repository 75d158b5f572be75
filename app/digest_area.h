#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/operations.h"
#include "common/json.h"
#include "insights/digest_service.h"

namespace kesto {

class AppCore;

// The `digest` area: the digest of the selected month, its model commentary and the trends.
// Operations:
//  - "digest/load" { month }: the digest and the stored commentary; shown only while that
//    month is still the selected one;
//  - "digest/generateInsights" { forceRegenerate }: the commentary on the shown digest,
//    from the store or else from the model;
//  - "digest/loadTrends";
//  - "digest/setDigestSelectedMonth" { selectedMonth }, "digest/setDigestViewMode" { viewMode }.
class DigestArea {
 public:
  explicit DigestArea(AppCore& core) : core_(core) {}
  void registerAll();
  Json toJson() const;

 private:
  void load(const std::string& month, Completion done);
  void generateInsights(bool forceRegenerate, Completion done);
  void loadTrends(Completion done);
  void failWithToast(const char* logText, const char* toastText, const std::string& error,
                     const Completion& done);

  AppCore& core_;
  std::string selectedMonth_;
  std::optional<MonthlyDigest> digest_;
  std::optional<std::string> aiInsights_;
  int loading_ = 0;
  int generating_ = 0;
  std::string viewMode_ = "monthly";
  std::vector<TrendPoint> trends_;
  int trendsLoading_ = 0;
};

}  // namespace kesto
