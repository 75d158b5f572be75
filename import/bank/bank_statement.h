#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// The bank export files Kesto reads without a language model.
enum class BankFileFormat { Csv, Ofx, Qif, Camt053 };

// "CSV", "OFX", "QIF", "CAMT.053": how the review names where its rows came from.
std::string_view bankFileFormatName(BankFileFormat format);

// Whether the account's balance grows with purchases (a card) or shrinks (a bank account).
enum class BankAccountKind { Unknown, Bank, Card };

// Bigger files are refused before anything reads them.
inline constexpr std::size_t kMaxBankFileBytes = std::size_t{100} * 1024 * 1024;

// One row as the file states it. Amounts are signed from the account holder's side:
// negative = money out, in the statement's currency.
struct BankRow {
  std::string date;  // "YYYY-MM-DD"
  std::string payee;
  std::string memo;
  double amount = 0;
  // The bank's own id of the row (OFX FITID, CAMT.053 reference): an exact duplicate key.
  std::string reference;
  // A row the bank converted from another currency, as the file prints it.
  std::optional<std::string> originalCurrency;
  std::optional<double> originalAmount;

  bool operator==(const BankRow&) const = default;
};

// One account's statement read from a bank file.
struct BankStatement {
  BankFileFormat format = BankFileFormat::Csv;
  BankAccountKind accountKind = BankAccountKind::Unknown;
  std::string institution;
  std::string accountLastFour;  // only the last four characters of the account id are kept
  std::string currency;         // ISO 4217, "" when the file does not say
  std::string periodStart;      // "YYYY-MM-DD" or ""
  std::string periodEnd;
  std::optional<double> openingBalance;
  std::optional<double> closingBalance;
  std::vector<BankRow> rows;  // in the file's order

  bool operator==(const BankStatement&) const = default;
};

// The last four characters of an account id, IBAN or card number, spaces removed.
std::string lastFourOf(std::string_view accountId);

}  // namespace kesto
