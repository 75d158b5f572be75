#pragma once

#include <string>
#include <string_view>

namespace kesto {

// Tokens that stand in for personal data in text sent to the language model. The extraction
// prompt reads an account's last four digits from the two numbered tokens.
inline constexpr std::string_view kSsnToken = "[SSN_REDACTED]";
inline constexpr std::string_view kNameToken = "[NAME_REDACTED]";
inline constexpr std::string_view kAddressToken = "[ADDRESS_REDACTED]";
inline constexpr std::string_view kAccountTokenPrefix = "[ACCOUNT_REDACTED_";
inline constexpr std::string_view kCardTokenPrefix = "[CARD_REDACTED_";

// Replaces social security numbers, holder names after a label, postal addresses, account
// and routing numbers after a label, and card numbers, in that order, each pass over the
// whole text. Never fails: text that cannot be examined in bounded time stays as it is (and
// the log says so). Malformed UTF-8 is replaced by U+FFFD first.
std::string redactPersonalData(std::string_view text);

}  // namespace kesto
