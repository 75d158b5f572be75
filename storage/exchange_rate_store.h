#pragma once

#include <optional>
#include <string>

#include "storage/database_service.h"

namespace kesto {

// The cached rate of exactly this currency pair on this date ("yyyy-MM-dd"), or none.
std::optional<double> getStoredRate(Database& db, const std::string& from, const std::string& to,
                                    const std::string& date);
std::optional<double> getStoredRate(DatabaseService& service, const std::string& from,
                                    const std::string& to, const std::string& date);
// Inserts or replaces the rate: one row per pair and date.
void storeRate(Database& db, const std::string& from, const std::string& to,
               const std::string& date, double rate, const std::string& source);
void storeRate(DatabaseService& service, const std::string& from, const std::string& to,
               const std::string& date, double rate, const std::string& source);

}  // namespace kesto
