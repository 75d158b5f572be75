#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace kesto {

// The providers the settings know. Only Anthropic is implemented; the value is stored and
// shown, never used to route a request.
enum class AiProvider { Anthropic, OpenAi };

// Whether the model thinks before answering; absent from a request unless a caller sets it.
enum class ThinkingMode { Adaptive, Disabled };

// Why the model stopped. A reply cut at the token limit is a normal result (`MaxTokens`);
// deciding what to do with it is the caller's business.
enum class StopReason { EndTurn, MaxTokens, Refusal, Other };

// What a caller passes to every message call.
struct LlmConfig {
  AiProvider provider = AiProvider::Anthropic;
  std::string apiKey;  // the empty text means there is none
  std::string model;
  int maxTokens = 1024;
  std::optional<ThinkingMode> thinking;
  // Sent as given, so the schema's own field order reaches the model unchanged.
  std::optional<OrderedJson> responseSchema;
  // Why the model is asked, as the Privacy list of outside requests names it.
  std::string purpose = "Model request";
};

struct LlmResult {
  std::string text;
  StopReason stopReason = StopReason::Other;
};

// One entry of the model drop-down.
struct ModelOption {
  std::string id;
  std::string label;
  std::string description;
  bool isDefault = false;

  bool operator==(const ModelOption&) const = default;
};

inline constexpr const char* kAnthropicApiVersion = "2023-06-01";
inline constexpr const char* kDefaultModelId = "claude-sonnet-5";
inline constexpr const char* kKeyTestModelId = "claude-haiku-4-5-20251001";
inline constexpr std::chrono::hours kModelListTimeToLive{24};

// Wire names: "end_turn", "max_tokens", "refusal", "other"; "adaptive", "disabled";
// "anthropic", "openai".
const char* toText(StopReason reason);
const char* toText(ThinkingMode mode);
const char* toText(AiProvider provider);

// The models offered while no list could be fetched for a valid key.
const std::vector<ModelOption>& builtInModels();

// { id, label, description, isDefault } objects, as the state and the cache hold them.
Json modelOptionsToJson(const std::vector<ModelOption>& models);
// The reverse; throws kesto::Error when the value is not a list of such objects.
std::vector<ModelOption> modelOptionsFromJson(const Json& json);

}  // namespace kesto
