#pragma once

#include <map>
#include <optional>
#include <string>

#include "import/bank/csv_bank_file.h"
#include "storage/database_service.h"

namespace kesto {

// What Kesto remembers of a bank's CSV layout (its header): the column mapping the user
// chose, and the account its last saved statement went to, so the next file of that bank
// imports with no questions.
struct RememberedLayout {
  std::optional<CsvMapping> mapping;
  std::string institution;
  std::string accountLastFour;
  std::string currency;  // the currency the user confirmed; "" when none was saved yet
};

// Every remembered layout by its key. App thread (the database).
std::map<std::string, RememberedLayout> loadRememberedLayouts(DatabaseService& service);

// Keeps the mapping of a layout, leaving what is known of its account.
void rememberLayoutMapping(DatabaseService& service, const std::string& layout,
                           const CsvMapping& mapping);
// Keeps the account a statement of the layout was saved to, leaving the mapping.
void rememberLayoutAccount(DatabaseService& service, const std::string& layout,
                           const std::string& institution, const std::string& accountLastFour,
                           const std::string& currency);

// A remembered layout read back from its stored text; none when the text is not one (a
// damaged or foreign value is skipped, never fatal to an import).
std::optional<RememberedLayout> rememberedLayoutFromText(const std::string& text);
std::string rememberedLayoutText(const RememberedLayout& layout);

}  // namespace kesto
