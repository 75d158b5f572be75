#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// Tokens that stand in for personal data in text sent to the language model. The extraction
// prompt reads an account's last four digits from the numbered account and card tokens.
inline constexpr std::string_view kSsnToken = "[SSN_REDACTED]";
inline constexpr std::string_view kNameToken = "[NAME_REDACTED]";
inline constexpr std::string_view kAddressToken = "[ADDRESS_REDACTED]";
inline constexpr std::string_view kAccountTokenPrefix = "[ACCOUNT_REDACTED_";
inline constexpr std::string_view kCardTokenPrefix = "[CARD_REDACTED_";
inline constexpr std::string_view kEmailToken = "[EMAIL_REDACTED]";
inline constexpr std::string_view kPhoneToken = "[PHONE_REDACTED]";
inline constexpr std::string_view kIbanTokenPrefix = "[IBAN_REDACTED_";
inline constexpr std::string_view kSortCodeToken = "[SORT_CODE_REDACTED]";
inline constexpr std::string_view kNationalIdToken = "[NATIONAL_ID_REDACTED]";
inline constexpr std::string_view kBirthDateToken = "[BIRTH_DATE_REDACTED]";

// The kinds of personal data masking replaces, one token each.
enum class MaskKind {
  Name,
  Address,
  Email,
  Phone,
  BirthDate,
  Ssn,
  NationalId,
  Iban,
  SortCode,
  Account,
  Card
};

// The longest entry of the always-mask list, in characters.
inline constexpr std::size_t kMaxAlwaysMaskCharacters = 120;

struct MaskOptions {
  // Names and addresses the user always wants masked, wherever they appear.
  std::vector<std::string> alwaysMask;
};

// Masks what identifies the holder in statement text, in time linear in its length:
// - the mailing block at the top of the first page (the holder's name and address), holder
//   names after a label (titles, initials, capitals, apostrophes, hyphens), addresses after
//   a label, and then every other appearance of those names (any case, with or without the
//   initials, "SURNAME, GIVEN") and addresses, and the always-masked entries;
// - email addresses, phone numbers, IBANs (valid check digits), UK sort codes, Canadian
//   social insurance numbers (valid Luhn digit), UK National Insurance numbers, dates of
//   birth after a label, social security numbers, account and routing numbers after a
//   label, and card numbers.
// Account-like numbers keep their last four digits in the token. Merchant names, amounts,
// dates and the addresses in transaction rows stay. Never fails; malformed UTF-8 is replaced
// by U+FFFD first.
std::string redactPersonalData(std::string_view text, const MaskOptions& options = {});

// Masked text cut into plain runs and tokens, for showing what was sent.
struct MaskedPiece {
  std::string text;
  std::optional<MaskKind> kind;  // none: text as it was
};
std::vector<MaskedPiece> splitMaskedText(std::string_view masked);

// "Names", "Addresses", … for the counts shown per kind.
std::string_view maskKindLabel(MaskKind kind);

}  // namespace kesto
