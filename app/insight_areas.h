#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/json.h"
#include "insights/digest_service.h"

namespace kesto {

class AppCore;
class AnomalyArea;
class BudgetArea;
class VelocityArea;
class DigestArea;
class AnnualReportArea;

// The areas of the insight engines: `anomaly`, `budget`, `velocity`, `digest` and
// `annualReport`. Their features are switched off (common/feature_flags.h): no screen, menu
// entry or shortcut reaches them, only their operations.
class InsightAreas {
 public:
  explicit InsightAreas(AppCore& core);
  ~InsightAreas();
  void registerAll();

 private:
  std::unique_ptr<AnomalyArea> anomaly_;
  std::unique_ptr<BudgetArea> budget_;
  std::unique_ptr<VelocityArea> velocity_;
  std::unique_ptr<DigestArea> digest_;
  std::unique_ptr<AnnualReportArea> annualReport_;
};

// Asks the model on a worker with the settings' provider and model and the stored API key
// (the empty text when there is none, which fails with "NO_API_KEY"), then calls `then` on
// the app thread with the reply text, or with none and the failure's text.
using ModelAnswer = std::function<void(std::optional<std::string> text, std::string failure)>;
void askModel(AppCore& core, ModelPrompt prompt, int maxTokens, ModelAnswer then);

// `month` when it is a "yyyy-MM" month; fails naming the argument `field` otherwise.
std::string checkedMonthKey(const std::string& month, const char* field);
// A required whole-number year argument.
int argYear(const Json& args, const char* field);
// An optional flag, false when absent or null.
bool optionalFlag(const Json& args, const char* field);

}  // namespace kesto
