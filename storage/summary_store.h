#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/clock.h"
#include "storage/database_service.h"

namespace kesto {

// The stored texts of the monthly digest (`digest_insights`, by month "yyyy-MM") and of the
// annual report (`annual_report_summaries`, by year).

std::optional<std::string> getDigestInsights(DatabaseService& service, const std::string& month);
// Inserts or replaces the month's text, with created_at = now.
void saveDigestInsights(DatabaseService& service, const Clock& clock, const std::string& month,
                        const std::string& insights);
void deleteDigestInsights(DatabaseService& service, const std::string& month);

std::optional<std::string> getAnnualSummary(DatabaseService& service, int64_t year);
// Inserts or replaces the year's text, with created_at = now.
void saveAnnualSummary(DatabaseService& service, const Clock& clock, int64_t year,
                       const std::string& summary);
void deleteAnnualSummary(DatabaseService& service, int64_t year);

}  // namespace kesto
