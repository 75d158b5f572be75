/*
 * Names the bank file formats for display and shortens account ids to their last four letters or
 * digits.
 */
#include "import/bank/bank_statement.h"

#include <cctype>

namespace kesto {

std::string_view bankFileFormatName(BankFileFormat format) {
  switch (format) {
    case BankFileFormat::Csv:
      return "CSV";
    case BankFileFormat::Ofx:
      return "OFX";
    case BankFileFormat::Qif:
      return "QIF";
    case BankFileFormat::Camt053:
      return "CAMT.053";
  }
  return "CSV";
}

std::string lastFourOf(std::string_view accountId) {
  std::string compact;
  for (const char c : accountId) {
    // Separators are dropped before counting: "DE12 3456-78" gives "5678". An id of four
    // characters or fewer is returned whole.
    if (std::isalnum(static_cast<unsigned char>(c))) compact.push_back(c);
  }
  return compact.size() <= 4 ? compact : compact.substr(compact.size() - 4);
}

}  // namespace kesto
