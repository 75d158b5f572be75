#pragma once

#include <nlohmann/json.hpp>

namespace kesto {
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
}  // namespace kesto
