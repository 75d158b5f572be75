#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// A holder's name as a statement prints it, without its title: the words in order and
// whether the surname came first ("PUBLIC, JANE Q").
struct HolderName {
  std::vector<std::string> words;
  bool surnameFirst = false;
};

// A span of the text to replace by a token.
struct TextSpan {
  std::size_t start = 0;
  std::size_t end = 0;
};

// Where a holder name stands after a label: the name's span (title excluded) and the name.
struct LabelledName {
  TextSpan span;
  HolderName name;
};

// Holder names after the labels statements use ("Cardholder:", "Account holder", "Name:"),
// with titles, initials, capitals, apostrophes and hyphens. Words that start the next field
// ("Account", "Statement", …) end the name; fewer than two words is no name.
std::vector<LabelledName> findLabelledNames(std::string_view text);

// The mailing block at the top of the first page: the holder's address, and the name words
// printed just before it.
struct MailingBlock {
  TextSpan name;  // empty when no name stands before the address
  TextSpan address;
  HolderName holder;
};
// None when the first page shows no address near its top.
std::vector<MailingBlock> findMailingBlock(std::string_view text);

// Addresses after an address label anywhere in the text (group span of the address).
std::vector<TextSpan> findLabelledAddresses(std::string_view text);

// A pattern (for CompiledPattern) whose first group matches any way the names are written
// elsewhere: any case, with or without initials and their periods, as "SURNAME, GIVEN", and
// each always-masked entry as written (any case, any white space or commas between words).
// The whole match also takes the character on each side that shows the name stands alone.
// Empty when there is nothing to look for.
std::string namesAnywherePattern(const std::vector<HolderName>& names,
                                 const std::vector<std::string>& literalEntries);

// Splits an always-masked entry into its words.
std::vector<std::string> entryWords(std::string_view entry);

}  // namespace kesto
