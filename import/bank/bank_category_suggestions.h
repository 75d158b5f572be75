#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ai/llm_types.h"
#include "import/statement_extraction.h"
#include "storage/database_service.h"

namespace kesto {

// Whether the user lets the model suggest categories for bank-file rows no rule places. Off
// unless turned on; kept in the database's settings.
bool bankCategorySuggestionsOn(DatabaseService& service);
void setBankCategorySuggestions(DatabaseService& service, bool on);

// The request for suggestions: the model setting, the purpose named in the request log.
LlmConfig categorySuggestionConfig(std::string apiKey, std::optional<std::string> model);

// Asks the model which of `categoryNames` each merchant name belongs to. Only the names are
// sent: no amount, date or account. Gives the merchants it placed with a category of the list
// (as the list spells it); a merchant it did not place, or placed outside the list, is left
// out. Throws what the sender throws, and kesto::Error for a reply that is not the JSON asked.
std::map<std::string, std::string> suggestCategories(const std::vector<std::string>& merchants,
                                                     const std::vector<std::string>& categoryNames,
                                                     const LlmConfig& config,
                                                     const MessageSender& send);

}  // namespace kesto
