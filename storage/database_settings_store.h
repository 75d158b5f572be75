#pragma once

#include <optional>
#include <string>

#include "storage/database_service.h"

namespace kesto {

// Keys of the database's `settings` table. The import reads the first two there.
inline constexpr const char* kDbSettingBaseCurrency = "base_currency";
inline constexpr const char* kDbSettingLlmModel = "llm_model";
inline constexpr const char* kDbSettingLlmApiKey = "llm_api_key";  // only ever the empty text
inline constexpr const char* kDbSettingLastAnomalyDetection = "last_anomaly_detection";

// The value stored under the key, or none.
std::optional<std::string> getSetting(DatabaseService& service, const std::string& key);
// Inserts or replaces the row.
void setSetting(DatabaseService& service, const std::string& key, const std::string& value);

}  // namespace kesto
