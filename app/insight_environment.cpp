/*
 * Carries a model request across two threads and checks month and year arguments. The settings are
 * read on the calling thread, a worker loads the key and makes the request, and the outcome is
 * posted back to the app thread, a thrown exception as its text. The argument checks throw an
 * Error instead of returning a corrected value.
 */
#include "app/insight_environment.h"

#include <exception>
#include <utility>

#include "ai/anthropic_client.h"
#include "ai/api_key_storage.h"
#include "common/error.h"
#include "insights/periods.h"

namespace kesto {

AskModel modelAsker(ModelAccess access) {
  return [access = std::move(access)](ModelPrompt prompt, int maxTokens, ModelAnswer then) {
    const Settings& settings = access.settings();
    LlmConfig config;
    config.provider = settings.provider == "openai" ? AiProvider::OpenAi : AiProvider::Anthropic;
    config.model = settings.model;
    config.maxTokens = maxTokens;
    config.purpose = "Insights";
    access.workers.run(
        [access, config, prompt = std::move(prompt), then = std::move(then)]() mutable {
          std::optional<std::string> text;
          std::string failure;
          try {
            // Inside the try, so that a failure to read the key store reaches `then` like a failed
            // request.
            config.apiKey = access.apiKeys.loadApiKey().value_or("");
            text = completeText(access.baseUrl, config, prompt.system, prompt.user);
          } catch (const std::exception& e) {
            failure = e.what();
          }
          access.appThread.post([then = std::move(then), text = std::move(text), failure] {
            then(std::move(text), failure);
          });
        });
  };
}

std::string checkedMonthKey(const std::string& month, const char* field) {
  // Day 01 is added so the date parser can judge the month: "2024-13" becomes "2024-13-01", which
  // is no date.
  if (month.size() != 7 || !parseIsoDate(month + "-01")) {
    throw Error(std::string("Argument \"") + field + "\" must be a month \"yyyy-MM\"");
  }
  return month;
}

int checkedYear(int64_t year, const char* field) {
  if (year < 1 || year > 9999)
    throw Error(std::string("Argument \"") + field + "\" must be a year");
  return static_cast<int>(year);
}

}  // namespace kesto
