/*
 * Asks a model to sort merchant names into the caller's categories and keeps only the answers that
 * fit the question. categorySuggestionConfig builds the request settings with the reply schema,
 * and the caller passes them to suggestCategories along with the sender. A reply of the wrong
 * overall shape throws, while a single unusable entry is just dropped. The on/off setting is not
 * consulted by suggestCategories, so a caller has to check it first.
 */
#include "import/bank/bank_category_suggestions.h"

#include <set>

#include "common/error.h"
#include "common/json.h"
#include "storage/database_settings_store.h"
#include "storage/default_categories.h"

namespace kesto {
namespace {

constexpr const char* kSettingKey = "bank_category_suggestions";
constexpr int kMaxTokens = 8192;

// The field names here, in the prompt and in the reading loop of suggestCategories must agree;
// change them together.
OrderedJson replySchema() {
  OrderedJson pair = {
      {"type", "object"},
      {"properties", {{"merchant", {{"type", "string"}}}, {"category", {{"type", "string"}}}}},
      {"required", {"merchant", "category"}},
      {"additionalProperties", false}};
  return {{"type", "object"},
          {"properties", {{"categories", {{"type", "array"}, {"items", pair}}}}},
          {"required", {"categories"}},
          {"additionalProperties", false}};
}

std::string systemPrompt(const std::vector<std::string>& categoryNames) {
  std::string prompt =
      "You sort merchant names from a bank's transaction export into spending categories. "
      "Use only these categories, spelled exactly as given: ";
  // Written as a JSON array so that a name containing a comma or quote still reads as one name.
  prompt += toJsonText(Json(categoryNames));
  prompt +=
      ". Answer with JSON {\"categories\": [{\"merchant\": ..., \"category\": ...}]}, one entry "
      "per merchant name you can place, the merchant spelled exactly as given. Leave out a "
      "name you cannot place.";
  return prompt;
}

}  // namespace

bool bankCategorySuggestionsOn(DatabaseService& service) {
  // A missing setting, or any value other than "on", counts as off.
  return getSetting(service, kSettingKey).value_or("") == "on";
}

void setBankCategorySuggestions(DatabaseService& service, bool on) {
  setSetting(service, kSettingKey, on ? "on" : "off");
}

LlmConfig categorySuggestionConfig(std::string apiKey, std::optional<std::string> model) {
  return structuredReplyConfig(std::move(apiKey), std::move(model), kMaxTokens, replySchema(),
                               "Categories for bank-file rows");
}

std::map<std::string, std::string> suggestCategories(const std::vector<std::string>& merchants,
                                                     const std::vector<std::string>& categoryNames,
                                                     const LlmConfig& config,
                                                     const MessageSender& send) {
  std::map<std::string, std::string> placed;
  // With nothing to place or nowhere to place it, no request is sent.
  if (merchants.empty() || categoryNames.empty()) return placed;
  const LlmResult reply = send(config, systemPrompt(categoryNames), toJsonText(Json(merchants)));
  Json json;
  try {
    json = Json::parse(reply.text);
  } catch (const std::exception&) {
    throw Error("The model's category suggestions are not JSON.");
  }
  // On JSON that is not an object find gives end(), so a reply such as [] reaches the error below.
  const auto list = json.find("categories");
  if (!json.is_object() || list == json.end() || !list->is_array()) {
    throw Error("The model's category suggestions have no list of categories.");
  }
  std::map<std::string, std::string> byKey;  // categoryNameKey → the list's spelling
  // When two names share a key, emplace keeps the first one's spelling.
  for (const std::string& name : categoryNames) byKey.emplace(categoryNameKey(name), name);
  const std::set<std::string> asked(merchants.begin(), merchants.end());
  for (const Json& entry : *list) {
    if (!entry.is_object()) continue;
    const auto merchant = entry.find("merchant");
    const auto category = entry.find("category");
    if (merchant == entry.end() || category == entry.end() || !merchant->is_string() ||
        !category->is_string()) {
      continue;
    }
    const auto known = byKey.find(categoryNameKey(category->get<std::string>()));
    // The merchant must match a requested name exactly, whereas the category is matched by its
    // key.
    if (known == byKey.end() || !asked.contains(merchant->get<std::string>())) continue;
    // If the model repeats a merchant, its last usable entry wins.
    placed[merchant->get<std::string>()] = known->second;
  }
  return placed;
}

}  // namespace kesto
