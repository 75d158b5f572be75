/*
 * Works out which models the user can choose from and whether the selected one must change. A list
 * fetched with the API key passes through the key-value cache as JSON; when there is none,
 * built-in entries and the current selection stand in for it. A switch is proposed only on the
 * evidence of a fetched list.
 */
#include "ai/model_list.h"

#include <algorithm>

#include "ai/anthropic_client.h"
#include "common/error.h"
#include "common/log.h"
#include "storage/cache_store.h"

namespace kesto {
namespace {

bool contains(const std::vector<ModelOption>& models, const std::string& id) {
  return std::any_of(models.begin(), models.end(),
                     [&](const ModelOption& m) { return m.id == id; });
}

}  // namespace

std::vector<ModelOption> listModelsCached(KeyValueStores& stores, const Clock& clock,
                                          const std::string& baseUrl, const std::string& apiKey,
                                          bool forceRefresh) {
  if (apiKey.empty()) return {};
  // The cache holds JSON, so the typed list is converted on the way in and converted back by
  // modelOptionsFromJson on the way out.
  const auto fetch = [&] { return modelOptionsToJson(listModels(baseUrl, apiKey)); };
  const auto ttl = std::chrono::duration_cast<std::chrono::milliseconds>(kModelListTimeToLive);
  const Json value = cachedFetch(stores, clock, kCacheKeyAnthropicModels, ttl, forceRefresh, fetch);
  try {
    return modelOptionsFromJson(value);
  } catch (const Error& e) {
    // A damaged cache entry must not hide the models for a day: ask the service instead.
    log::error("[LLM] Cached model list unreadable, fetching it again:", e.what());
  }
  // Passing true forces a refresh past the entry that could not be read. There is no second catch:
  // if this attempt fails too, the error reaches the caller.
  return modelOptionsFromJson(
      cachedFetch(stores, clock, kCacheKeyAnthropicModels, ttl, true, fetch));
}

std::vector<ModelOption> offeredModels(const std::vector<ModelOption>& availableModels,
                                       bool keyIsValid, const std::string& selectedModel) {
  if (!availableModels.empty()) return availableModels;
  std::vector<ModelOption> offered;
  if (keyIsValid) offered = builtInModels();
  // The check against offered prevents listing the selection twice when the built-in models
  // already contain it.
  if (!selectedModel.empty() && !contains(offered, selectedModel)) {
    offered.push_back({selectedModel, selectedModel, "", false});
  }
  return offered;
}

std::optional<ModelOption> automaticModelSwitch(const std::vector<ModelOption>& availableModels,
                                                const std::string& selectedModel) {
  // An empty list says nothing about availability, so it never causes a switch. An empty selection
  // with a non-empty list counts as absent and does lead to one, unless an entry has an empty id.
  if (availableModels.empty() || contains(availableModels, selectedModel)) return std::nullopt;
  for (const ModelOption& m : availableModels) {
    if (m.id == kDefaultModelId) return m;
  }
  return availableModels.front();
}

std::string modelSwitchedMessage(const ModelOption& newModel) {
  return "Your selected model can't import statements, so it was switched to " + newModel.label +
         ".";
}

}  // namespace kesto
