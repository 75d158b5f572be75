#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace kesto {

// JSON from outside the process (a request body, a file). The nesting is checked while the
// text is read, before any value is built: a document nested a hundred thousand levels deep
// would otherwise overflow the stack when the value is copied or compared.
struct ParsedJson {
  std::optional<Json> value;  // empty on failure
  std::string error;          // why, when empty
};
ParsedJson parseJsonWithin(std::string_view text, std::size_t maxDepth);

}  // namespace kesto
