#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "storage/statement_store.h"

namespace kesto {

// A "yyyy-MM-dd" date as "Mar 5, 2026"; any other text comes back unchanged.
std::string formatStatementDate(std::string_view date);

// "<institution> •••<last four>", or what is left of it when a part is blank; "Unnamed account"
// when both are.
std::string formatAccountName(std::string_view institution, std::string_view accountLastFour);

// The file name of a statement without an account, else its account name followed by its
// period when both dates are known.
std::string statementLabel(const Statement& statement);

// What a queue entry says when its file was imported before as `found`.
std::string duplicateStatementMessage(const Statement& found);

// "0 B", "512 B", "1.5 KB", "2.0 MB": powers of 1024, one decimal above bytes.
std::string fileSizeLabel(uint64_t bytes);

// "1 transaction", "0 transactions", "12 transactions".
std::string transactionCountLabel(int64_t count);

// An ISO 8601 UTC instant as the local calendar date "Mar 5, 2026"; unreadable text unchanged.
std::string localDateLabel(std::string_view isoUtc, const Clock& clock);

}  // namespace kesto
