#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "import/parsed_statement.h"

namespace kesto {

// Reads the model's reply as a statement: white space and a surrounding code fence
// (optionally marked json) are removed, the rest must be JSON that passes
// `validateParsedStatement`. Gives nothing otherwise; never throws, whatever the text.
std::optional<ParsedStatement> parseLlmJson(std::string_view replyText);

// Nothing when the value has the shape of a statement, else the text of the first problem
// found ("transactions[3].amount is not a number"). Only the fields a statement needs are
// examined; extra fields are accepted.
std::optional<std::string> validateParsedStatement(const OrderedJson& value);
std::optional<std::string> validateParsedStatement(const Json& value);

// For a reply cut off inside the transaction list: the text up to the end of the last
// complete transaction, with the list and the root object closed. Nothing when the list is
// not open at the end of the text or holds no complete transaction. Relies on
// `transactions` being the last field of the root object.
std::optional<std::string> salvageTruncatedJson(std::string_view replyText);

// How much of a reply the log shows: the first `units` UTF-16 code units, never cutting a
// character in two.
std::string logPrefix(std::string_view text, std::size_t units = 500);

}  // namespace kesto
