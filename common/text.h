#pragma once

#include <string>
#include <string_view>

namespace kesto {

// Removes leading and trailing white space and line terminators as a JavaScript trim()
// does (ASCII white space, no-break space, the Unicode space separators, U+2028, U+2029,
// U+FEFF). Works on UTF-8.
std::string trimWhiteSpace(std::string_view text);

// Full Unicode upper-casing with the root locale, as JavaScript's toUpperCase() does:
// "straße" becomes "STRASSE". Invalid UTF-8 sequences become U+FFFD.
std::string toUpperCase(std::string_view text);

// Full Unicode lower-casing with the root locale, as JavaScript's toLowerCase() does; plain
// ASCII takes a short path.
std::string toLowerCase(std::string_view text);

// Whether `text` contains `lowerNeedle` when both are compared in lower case. The needle is
// given lower-cased already, so a search folds it once rather than once per text.
bool containsIgnoringCase(std::string_view text, std::string_view lowerNeedle);

bool isAscii(std::string_view text);

// The text with every byte that does not belong to a well-formed UTF-8 character replaced
// by U+FFFD, for showing or logging text whose bytes come from outside (Linux file names
// are bytes, a restored backup may hold anything).
std::string toValidUtf8(std::string_view text);

}  // namespace kesto
