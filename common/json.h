#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kesto {
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Text that leaves the core (the bridge, events, logs, files) is always valid UTF-8: bytes
// that are not (a Linux file name, a text from a restored backup) become U+FFFD instead of
// making the serialisation throw.
template <typename J>
std::string toJsonText(const J& value, int indent = -1) {
  return value.dump(indent, ' ', false, J::error_handler_t::replace);
}
}  // namespace kesto
