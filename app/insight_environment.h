#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/toasts.h"
#include "common/clock.h"
#include "common/executor.h"
#include "insights/digest_service.h"
#include "storage/database_service.h"
#include "storage/settings_store.h"

namespace kesto {

class ApiKeyStorage;

// Asks the model and calls `then` on the app thread with the reply text, or with none and the
// failure's text ("NO_API_KEY" when no key is stored).
using ModelAnswer = std::function<void(std::optional<std::string> text, std::string failure)>;
using AskModel = std::function<void(ModelPrompt prompt, int maxTokens, ModelAnswer then)>;

// What the insight areas need from the rest of the core; tests lend their own.
struct InsightEnvironment {
  DatabaseService& database;
  const Clock& clock;
  Executor& appThread;  // a load runs as a task of its own there
  Toasts& toasts;
  AskModel askModel;
};

// What asking the model takes: the user's provider and model (read on the app thread), the
// stored key and the service's address.
struct ModelAccess {
  std::function<const Settings&()> settings;
  ApiKeyStorage& apiKeys;
  WorkerPool& workers;
  Executor& appThread;
  std::string baseUrl;
};
// Asks on a worker with the settings' provider and model and the stored API key (the empty
// text when there is none).
AskModel modelAsker(ModelAccess access);

// `month` when it is a "yyyy-MM" month; fails naming the argument `field` otherwise.
std::string checkedMonthKey(const std::string& month, const char* field);
// `year` when it is a year from 1 to 9999; fails naming the argument `field` otherwise.
int checkedYear(int64_t year, const char* field);

}  // namespace kesto
