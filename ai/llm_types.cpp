/*
 * Maps the enums to their wire names, supplies the built-in model list and converts model options
 * to JSON and back.
 */
#include "ai/llm_types.h"

#include "common/error.h"

namespace kesto {

const char* toText(StopReason reason) {
  switch (reason) {
    case StopReason::EndTurn:
      return "end_turn";
    case StopReason::MaxTokens:
      return "max_tokens";
    case StopReason::Refusal:
      return "refusal";
    // Listed without a default label, so a compiler can warn when a new reason is not handled.
    case StopReason::Other:
      break;
  }
  return "other";
}

const char* toText(ThinkingMode mode) {
  // Only Adaptive is tested, so a mode added later would be sent as "disabled" until it is handled
  // here.
  return mode == ThinkingMode::Adaptive ? "adaptive" : "disabled";
}

const char* toText(AiProvider provider) {
  return provider == AiProvider::OpenAi ? "openai" : "anthropic";
}

const std::vector<ModelOption>& builtInModels() {
  // Built on the first call, which C++ makes thread-safe, and kept until the program ends, so the
  // returned reference stays valid.
  static const std::vector<ModelOption> models = {
      {kDefaultModelId, "Claude Sonnet 5", "Best balance of speed and accuracy", true},
      {kKeyTestModelId, "Claude Haiku 4.5", "Fastest and cheapest", false},
  };
  return models;
}

Json modelOptionsToJson(const std::vector<ModelOption>& models) {
  Json list = Json::array();
  for (const ModelOption& m : models) {
    list.push_back({{"id", m.id},
                    {"label", m.label},
                    {"description", m.description},
                    {"isDefault", m.isDefault}});
  }
  return list;
}

// One entry without a text id or label rejects the whole list, where listModels would skip an
// entry without an id. A missing description or isDefault is accepted and becomes empty or false.
std::vector<ModelOption> modelOptionsFromJson(const Json& json) {
  if (!json.is_array()) throw Error("A model list must be a JSON list");
  std::vector<ModelOption> models;
  for (const Json& item : json) {
    if (!item.is_object() || !item.contains("id") || !item["id"].is_string() ||
        !item.contains("label") || !item["label"].is_string()) {
      throw Error("A model list entry must carry a text id and label");
    }
    ModelOption m;
    m.id = item["id"].get<std::string>();
    m.label = item["label"].get<std::string>();
    if (item.contains("description") && item["description"].is_string()) {
      m.description = item["description"].get<std::string>();
    }
    m.isDefault = item.contains("isDefault") && item["isDefault"] == true;
    models.push_back(std::move(m));
  }
  return models;
}

}  // namespace kesto
