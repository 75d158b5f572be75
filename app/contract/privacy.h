#pragma once

// What leaves the machine: the names and addresses the user always masks, the text each
// statement's extraction sent to the model, and the outside requests of the last 30 days.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/contract/record.h"
#include "import/redaction.h"

namespace kesto {

KESTO_ENUM(MaskKind, (Name, "name"), (Address, "address"), (Email, "email"), (Phone, "phone"),
           (BirthDate, "birthDate"), (Ssn, "ssn"), (NationalId, "nationalId"), (Iban, "iban"),
           (SortCode, "sortCode"), (Account, "account"), (Card, "card"))

namespace contract {

struct AlwaysMaskList {
  std::vector<std::string> entries;
};
KESTO_RECORD(AlwaysMaskList, entries)

// The list as kept in the settings file.
struct LoadAlwaysMask {
  static constexpr std::string_view name = "privacy/loadAlwaysMask";
  using Args = Empty;
  using Result = AlwaysMaskList;
};
// Replaces the list; entries are trimmed and a repeat (in any case) is dropped. Refused with
// the reason, and nothing written, when an entry is empty, too short or too long. Answers the
// list as kept.
struct SaveAlwaysMask {
  static constexpr std::string_view name = "privacy/saveAlwaysMask";
  using Args = AlwaysMaskList;
  using Result = AlwaysMaskList;
};

// A run of the text sent: as it was, or the token that stands for something masked.
struct SentPiece {
  std::string text;
  std::optional<MaskKind> kind;
};
KESTO_RECORD(SentPiece, text, kind)

struct MaskCount {
  MaskKind kind = MaskKind::Name;
  std::string label;  // "Names", "Addresses", …
  int64_t count = 0;
};
KESTO_RECORD(MaskCount, kind, label, count)

struct SentStatement {
  std::vector<SentPiece> pieces;
  std::vector<MaskCount> counts;  // the kinds found, in the order of MaskKind
  std::vector<int64_t> droppedPages;
  int64_t sentAtMs = 0;
};
KESTO_RECORD(SentStatement, pieces, counts, droppedPages, sentAtMs)

struct SentStatementArgs {
  std::string statementId;
};
KESTO_RECORD(SentStatementArgs, statementId)

// The exact text the statement's last extraction sent to the model; none when nothing was
// sent for it (or the statement is gone).
struct WhatWasSent {
  static constexpr std::string_view name = "privacy/whatWasSent";
  using Args = SentStatementArgs;
  using Result = std::optional<SentStatement>;
};

// One request to a machine outside this one. Never its content.
struct OutsideRequestEntry {
  int64_t atMs = 0;
  std::string host;
  std::string purpose;
  int64_t bytesSent = 0;
  int64_t bytesReceived = 0;
};
KESTO_RECORD(OutsideRequestEntry, atMs, host, purpose, bytesSent, bytesReceived)

// The outside requests of the last 30 days, newest first.
struct ListOutsideRequests {
  static constexpr std::string_view name = "privacy/listOutsideRequests";
  using Args = Empty;
  using Result = std::vector<OutsideRequestEntry>;
};

using PrivacyAreaList = List<>;
// Whether the model may suggest categories for the rows of bank files that no rule places,
// from their merchant names alone. Off unless the user turns it on.
struct BankCategorySuggestions {
  bool enabled = false;
};
KESTO_RECORD(BankCategorySuggestions, enabled)

struct LoadBankCategorySuggestions {
  static constexpr std::string_view name = "privacy/loadBankCategorySuggestions";
  using Args = Empty;
  using Result = BankCategorySuggestions;
};
struct SaveBankCategorySuggestions {
  static constexpr std::string_view name = "privacy/saveBankCategorySuggestions";
  using Args = BankCategorySuggestions;
  using Result = BankCategorySuggestions;
};

using PrivacyOperationList = List<LoadAlwaysMask, SaveAlwaysMask, WhatWasSent, ListOutsideRequests,
                                  LoadBankCategorySuggestions, SaveBankCategorySuggestions>;

}  // namespace contract
}  // namespace kesto
