#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"

// Reading the fields of a record that arrives as JSON from the page. A field that is absent
// or null takes its fallback; a field of the wrong type is refused with a text naming it.
namespace kesto::jsonfield {

// Present and not null.
inline bool has(const Json& j, const char* key) {
  return j.is_object() && j.contains(key) && !j.at(key).is_null();
}

// Present, null or not.
inline bool present(const Json& j, const char* key) {
  return j.is_object() && j.contains(key);
}

[[noreturn]] inline void wrongType(const char* key, const char* expected) {
  throw Error(std::string("Field \"") + key + "\" must be " + expected);
}

inline std::string text(const Json& j, const char* key, std::string fallback = {}) {
  if (!has(j, key)) return fallback;
  const Json& v = j.at(key);
  if (!v.is_string()) wrongType(key, "a text");
  return v.get<std::string>();
}

inline std::optional<std::string> optionalText(const Json& j, const char* key) {
  if (!has(j, key)) return std::nullopt;
  return text(j, key);
}

inline double number(const Json& j, const char* key, double fallback = 0) {
  if (!has(j, key)) return fallback;
  const Json& v = j.at(key);
  if (!v.is_number()) wrongType(key, "a number");
  return v.get<double>();
}

inline std::optional<double> optionalNumber(const Json& j, const char* key) {
  if (!has(j, key)) return std::nullopt;
  return number(j, key);
}

inline int64_t integer(const Json& j, const char* key, int64_t fallback = 0) {
  if (!has(j, key)) return fallback;
  const Json& v = j.at(key);
  if (!v.is_number_integer() && !v.is_number_unsigned()) wrongType(key, "a whole number");
  return v.get<int64_t>();
}

inline bool flag(const Json& j, const char* key, bool fallback = false) {
  if (!has(j, key)) return fallback;
  const Json& v = j.at(key);
  if (!v.is_boolean()) wrongType(key, "true or false");
  return v.get<bool>();
}

inline std::vector<std::string> textList(const Json& j, const char* key) {
  std::vector<std::string> out;
  if (!has(j, key)) return out;
  const Json& v = j.at(key);
  if (!v.is_array()) wrongType(key, "a list of texts");
  for (const Json& item : v) {
    if (!item.is_string()) wrongType(key, "a list of texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

template <typename T>
Json orNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace kesto::jsonfield
