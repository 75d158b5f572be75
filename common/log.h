#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kesto::log {

// Diagnostic lines of the application's console log. Lines of the import and storage code
// begin with their bracketed area tag ("[Db] ...").
void line(std::string_view text);
// The same, with an error's text appended after a space, as "message error".
void error(std::string_view message, std::string_view errorText);

// Replaces where lines go (standard error by default); tests capture them. Returns the
// previous sink. Passing nullptr restores standard error.
using Sink = std::function<void(const std::string&)>;
Sink setSink(Sink sink);

}  // namespace kesto::log
