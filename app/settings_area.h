#pragma once

#include <optional>
#include <string>

#include "common/json.h"
#include "storage/settings_store.h"

namespace kesto {

class AppCore;

// Whether a usable API key is configured: "NotConfigured", "Testing", "Valid" or "Invalid".
struct ApiKeyState {
  std::string status = "NotConfigured";
  std::optional<std::string> errorMessage;
  Json toJson() const;
};

// The `settings` area: the user's settings as the pages show them, with "settings/load",
// "settings/save" and one plain setter per field ("settings/setProvider", …, each taking
// { <field>: value }).
class SettingsArea {
 public:
  explicit SettingsArea(AppCore& core);

  void registerAll();
  Json toJson() const;
  const Settings& settings() const { return settings_; }
  const ApiKeyState& apiKeyState() const { return apiKeyState_; }

 private:
  void registerOperations();
  void addSetter(const std::string& field);
  Json load();
  void save(const Json& payload);

  // Makes the base currency the one every amount display uses.
  void mirrorBaseCurrencyIntoFormatter(const std::string& code);

  // The API key lives in the platform credential store, which comes with the AI client.
  // Until it is wired in here no key is ever stored, so the state says NotConfigured and a
  // key to save is refused rather than reported as saved.
  bool hasStoredApiKey() const;
  void storeApiKey(const std::string& key);
  void removeStoredApiKey();

  AppCore& core_;
  Settings settings_;
  ApiKeyState apiKeyState_;
  Json availableModels_ = Json::array();
  bool isLoadingModels_ = false;
  bool isLoading_ = true;
  bool isSaving_ = false;
};

}  // namespace kesto
