#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kesto {

inline constexpr std::size_t kPageLogMaxCharacters = 2000;

// The log line for a text the page asked to log: marked "[Page] " as coming from the page,
// cut after kPageLogMaxCharacters characters (marked with "…"), and with every control
// character, and the Unicode line and paragraph separators, written as a visible escape
// ("\n", "\x1b", "\u2028") so that one call can never forge a second log line.
std::string pageLogLine(std::string_view text);

}  // namespace kesto
