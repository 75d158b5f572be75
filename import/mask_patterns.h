#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// The five patterns masking started from, kept with their exact meaning (ASCII digits and
// word characters, the full white-space set, ASCII-only case folding) and their tokens.
struct LegacyMaskPattern {
  std::string_view what;
  std::string pattern;
};
std::string ssnPattern();
std::string labelledHolderNamePattern();
std::string usAddressPattern();
std::string labelledAccountNumberPattern();
std::string cardNumberPattern();
// The five, in the order masking runs them.
std::vector<LegacyMaskPattern> legacyMaskPatterns();

// Further identifiers. Each pattern's first capture group is the part to mask where the
// match also holds a label that stays.
std::string emailPattern();
std::string ibanCandidatePattern();
std::string labelledPhonePattern();
std::string unlabelledPhonePattern();
std::string sortCodePattern();
std::string accountNumberAfterWordPattern();
std::string sinPattern();
std::string nationalInsurancePattern();
std::string birthDatePattern();

// Holder names after a label: the label, then an optional title and two to six capitalised
// words or initials, commas allowed ("PUBLIC, JANE Q"). Group 1 holds the name with title.
std::string holderNamePattern();
// The label and the separators before it: where a match of `holderNamePattern` starts, this
// matches up to the start of its group 1, since a name starts with a letter.
std::string holderNameLabelPattern();

// Postal addresses of the forms statements print (US, Canada, Australia, UK, Ireland and the
// continental forms with the postcode before or after the city), in one pattern.
std::string postalAddressPattern();
// An address label followed by the address; group 1 holds the address.
std::string labelledAddressPattern();

}  // namespace kesto
