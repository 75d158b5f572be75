#include "app/insight_areas.h"

#include "ai/anthropic_client.h"
#include "ai/api_key_storage.h"
#include "app/annual_report_area.h"
#include "app/anomaly_area.h"
#include "app/app_core.h"
#include "app/budget_area.h"
#include "app/digest_area.h"
#include "app/settings_area.h"
#include "app/velocity_area.h"
#include "common/error.h"
#include "insights/periods.h"
#include "storage/json_fields.h"

namespace kesto {

InsightAreas::InsightAreas(AppCore& core)
    : anomaly_(std::make_unique<AnomalyArea>(core)),
      budget_(std::make_unique<BudgetArea>(core)),
      velocity_(std::make_unique<VelocityArea>(core)),
      digest_(std::make_unique<DigestArea>(core)),
      annualReport_(std::make_unique<AnnualReportArea>(core)) {}

InsightAreas::~InsightAreas() = default;

void InsightAreas::registerAll() {
  anomaly_->registerAll();
  budget_->registerAll();
  velocity_->registerAll();
  digest_->registerAll();
  annualReport_->registerAll();
}

void askModel(AppCore& core, ModelPrompt prompt, int maxTokens, ModelAnswer then) {
  LlmConfig config;
  config.provider =
      core.settings().settings().provider == "openai" ? AiProvider::OpenAi : AiProvider::Anthropic;
  config.model = core.settings().settings().model;
  config.maxTokens = maxTokens;
  core.workers().run([&core, config, prompt = std::move(prompt), then = std::move(then)]() mutable {
    std::optional<std::string> text;
    std::string failure;
    try {
      config.apiKey = core.apiKeys().loadApiKey().value_or("");
      text = completeText(core.config().anthropicBaseUrl, config, prompt.system, prompt.user);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    core.executor().post([then = std::move(then), text = std::move(text), failure] {
      then(std::move(text), failure);
    });
  });
}

std::string checkedMonthKey(const std::string& month, const char* field) {
  if (month.size() != 7 || !parseIsoDate(month + "-01")) {
    throw Error(std::string("Argument \"") + field + "\" must be a month \"yyyy-MM\"");
  }
  return month;
}

int argYear(const Json& args, const char* field) {
  if (!jsonfield::has(args, field) || !args.at(field).is_number_integer()) {
    throw Error(std::string("Argument \"") + field + "\" must be a year");
  }
  const int64_t year = args.at(field).get<int64_t>();
  if (year < 1 || year > 9999)
    throw Error(std::string("Argument \"") + field + "\" must be a year");
  return static_cast<int>(year);
}

bool optionalFlag(const Json& args, const char* field) {
  return jsonfield::has(args, field) ? argBool(args, field) : false;
}

}  // namespace kesto
