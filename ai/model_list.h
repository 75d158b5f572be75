#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ai/llm_types.h"
#include "common/clock.h"
#include "storage/kv_store.h"

namespace kesto {

// The model list for "settings/loadModels". Blocking: call it on a worker.
//
// No key: the empty list, and nothing is read or sent. Otherwise the list cached in
// "cache.json" under "anthropic_models" while it is younger than 24 hours and no refresh is
// forced; else `listModels`, whose result is cached. When the fetch fails, a cached list of
// any age is the result; with none the failure is passed on (kesto::Error, see
// `listModels`).
std::vector<ModelOption> listModelsCached(KeyValueStores& stores, const Clock& clock,
                                          const std::string& baseUrl, const std::string& apiKey,
                                          bool forceRefresh);

// The models the drop-down offers: the fetched ones when there are any; otherwise the
// built-in list for a valid key, else none. Without a fetched list, a selected model that is
// not offered (and not empty) is offered too, labelled with its id.
std::vector<ModelOption> offeredModels(const std::vector<ModelOption>& availableModels,
                                       bool keyIsValid, const std::string& selectedModel);

// When a fetched list exists and lacks the selected model, the model to switch to: the
// default model when the list has it, else the first (newest). None when no switch is due.
std::optional<ModelOption> automaticModelSwitch(const std::vector<ModelOption>& availableModels,
                                                const std::string& selectedModel);

// The information toast after an automatic switch.
std::string modelSwitchedMessage(const ModelOption& newModel);

}  // namespace kesto
