#pragma once

// The vocabulary of the contract between the page and the core: records (structs whose
// fields are listed once by name), string enums, one strict reader from JSON and one writer
// to JSON. The operation and area declarations (app/contract/<area>.h) use it, the registry
// reads arguments with it, and kesto_contract_gen writes the page's TypeScript from it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/json.h"

// Lists the fields of a record: KESTO_RECORD(Toast, id, type, message, action), beside the
// struct in its namespace. Every listed field is read, written and described to the page;
// the order is the order of the TypeScript declaration.
#define KESTO_RECORD(Type, ...)                                                     \
  [[maybe_unused]] inline constexpr std::string_view kestoRecordName(const Type*) { \
    return #Type;                                                                   \
  }                                                                                 \
  template <class KestoVisitor>                                                     \
  constexpr void kestoFields(const Type*, KestoVisitor&& kestoVisit) {              \
    using KestoRecordType = Type;                                                   \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KESTO_RECORD_FIELD, __VA_ARGS__))      \
  }
#define KESTO_RECORD_FIELD(field) kestoVisit(#field, &KestoRecordType::field);

// Names the texts of an enum class on the wire: KESTO_ENUM(PageId, (Dashboard, "dashboard"),
// (Import, "import")). Pairs rather than enumerator names, so that a text may be a C++
// keyword ("new") and enumerators keep their C++ spelling.
#define KESTO_ENUM(Type, ...)                                                        \
  [[maybe_unused]] inline constexpr std::string_view kestoEnumName(const Type*) {    \
    return #Type;                                                                    \
  }                                                                                  \
  [[maybe_unused]] inline constexpr auto kestoEnumValues(const Type*) {              \
    using KestoEnumType = Type;                                                      \
    return std::to_array<std::pair<Type, std::string_view>>(                         \
        {NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KESTO_ENUM_ENTRY, __VA_ARGS__))}); \
  }
#define KESTO_ENUM_ENTRY(pair) KESTO_ENUM_PAIR pair

// The same for an enum whose values travel as numbers: KESTO_NUMBER_ENUM(Severity, (Low, 1)).
#define KESTO_NUMBER_ENUM(Type, ...)                                                        \
  [[maybe_unused]] inline constexpr std::string_view kestoEnumName(const Type*) {           \
    return #Type;                                                                           \
  }                                                                                         \
  [[maybe_unused]] inline constexpr auto kestoEnumNumbers(const Type*) {                    \
    using KestoEnumType = Type;                                                             \
    return std::to_array<std::pair<Type, int64_t>>(                                         \
        {NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KESTO_NUMBER_ENUM_ENTRY, __VA_ARGS__))}); \
  }
#define KESTO_NUMBER_ENUM_ENTRY(pair) KESTO_NUMBER_ENUM_PAIR pair
#define KESTO_NUMBER_ENUM_PAIR(value, number) \
  std::pair<KestoEnumType, int64_t>{KestoEnumType::value, number},
#define KESTO_ENUM_PAIR(value, text) \
  std::pair<KestoEnumType, std::string_view>{KestoEnumType::value, text},

namespace kesto::contract {

// The arguments of an operation that takes none, or the result of one that answers nothing.
struct Empty {
  bool operator==(const Empty&) const = default;
};

template <class T>
concept Record = requires(const T* type) {
  kestoRecordName(type);
};
template <class T>
concept Enum = std::is_enum_v<T> && requires(const T* type) {
  kestoEnumValues(type);
};
template <class T>
concept NumberEnum = std::is_enum_v<T> && requires(const T* type) {
  kestoEnumNumbers(type);
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsTextMap : std::false_type {};
template <class T>
struct IsTextMap<std::map<std::string, T>> : std::true_type {};

// Calls visit(name, memberPointer) for every listed field of a record.
template <Record T, class Visitor>
constexpr void forEachField(Visitor&& visit) {
  kestoFields(static_cast<const T*>(nullptr), visit);
}

template <Record T>
constexpr std::string_view recordName() {
  return kestoRecordName(static_cast<const T*>(nullptr));
}
template <class T>
requires Enum<T> || NumberEnum<T>
constexpr std::string_view enumName() {
  return kestoEnumName(static_cast<const T*>(nullptr));
}
template <NumberEnum T>
constexpr auto enumNumbers() {
  return kestoEnumNumbers(static_cast<const T*>(nullptr));
}
template <Enum T>
constexpr auto enumValues() {
  return kestoEnumValues(static_cast<const T*>(nullptr));
}

template <Enum T>
constexpr std::string_view enumText(T value) {
  for (const auto& [candidate, text] : enumValues<T>()) {
    if (candidate == value) return text;
  }
  return {};
}
template <Enum T>
constexpr std::optional<T> parseEnum(std::string_view text) {
  for (const auto& [value, candidate] : enumValues<T>()) {
    if (candidate == text) return value;
  }
  return std::nullopt;
}

// What was wrong with an argument and where ("action.label", "items[2]"); the registry adds
// the operation's name to make the one text the caller sees.
class ArgumentError : public std::exception {
 public:
  ArgumentError(std::string path, std::string problem)
      : path_(std::move(path)), problem_(std::move(problem)) {}
  const std::string& path() const { return path_; }
  const std::string& problem() const { return problem_; }
  const char* what() const noexcept override { return problem_.c_str(); }
  // The same problem seen from the record (or list) that holds this field (or item).
  ArgumentError inside(std::string_view segment) const {
    std::string path(segment);
    if (!path_.empty()) path += (path_.front() == '[' ? "" : ".") + path_;
    return {std::move(path), problem_};
  }

 private:
  std::string path_;
  std::string problem_;
};

// `Bad argument "preset" for dashboard/setDashboardDatePreset: expected a string`, or
// `Bad arguments for …` when the arguments as a whole are wrong.
std::string badArgumentText(std::string_view operation, const ArgumentError& error);

template <class T>
T fromJson(const Json& json);

namespace detail {

template <class T>
void readInto(const Json& json, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (!json.is_string()) throw ArgumentError("", "expected a string");
    out = json.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!json.is_boolean()) throw ArgumentError("", "expected true or false");
    out = json.get<bool>();
  } else if constexpr (std::is_same_v<T, int64_t>) {
    // The page's numbers are doubles: 5000 may arrive as 5000.0.
    constexpr double kLimit = 9007199254740992.0;  // 2^53, past which doubles skip integers
    if (json.is_number_unsigned()) {
      if (json.get<uint64_t>() > static_cast<uint64_t>(kLimit)) {
        throw ArgumentError("", "expected a whole number");
      }
      out = static_cast<int64_t>(json.get<uint64_t>());
    } else if (json.is_number_integer()) {
      out = json.get<int64_t>();
    } else if (json.is_number_float() && std::trunc(json.get<double>()) == json.get<double>() &&
               std::fabs(json.get<double>()) <= kLimit) {
      out = static_cast<int64_t>(json.get<double>());
    } else {
      throw ArgumentError("", "expected a whole number");
    }
  } else if constexpr (std::is_same_v<T, double>) {
    if (!json.is_number()) throw ArgumentError("", "expected a number");
    out = json.get<double>();
  } else if constexpr (IsOptional<T>::value) {
    if (json.is_null()) {
      // An optional optional tells a field left out (none) from one sent as null (an empty
      // value), for a change that may set something to null.
      if constexpr (IsOptional<typename T::value_type>::value) {
        out.emplace();
      } else {
        out.reset();
      }
    } else {
      out = fromJson<typename T::value_type>(json);
    }
  } else if constexpr (IsVector<T>::value) {
    if (!json.is_array()) throw ArgumentError("", "expected a list");
    out.clear();
    out.reserve(json.size());
    for (size_t i = 0; i < json.size(); ++i) {
      try {
        out.push_back(fromJson<typename T::value_type>(json[i]));
      } catch (const ArgumentError& e) {
        throw e.inside("[" + std::to_string(i) + "]");
      }
    }
  } else if constexpr (IsTextMap<T>::value) {
    if (!json.is_object()) throw ArgumentError("", "expected an object");
    out.clear();
    for (const auto& [key, value] : json.items()) {
      try {
        out.emplace(key, fromJson<typename T::mapped_type>(value));
      } catch (const ArgumentError& e) {
        throw e.inside(key);
      }
    }
  } else if constexpr (Enum<T>) {
    const auto value = json.is_string() ? parseEnum<T>(json.get<std::string>()) : std::nullopt;
    if (!value) {
      std::string expected = "expected one of ";
      bool first = true;
      for (const auto& entry : enumValues<T>()) {
        expected += (first ? "\"" : ", \"") + std::string(entry.second) + "\"";
        first = false;
      }
      throw ArgumentError("", expected);
    }
    out = *value;
  } else if constexpr (NumberEnum<T>) {
    const auto numbers = enumNumbers<T>();
    const auto found = std::find_if(numbers.begin(), numbers.end(), [&](const auto& entry) {
      return json.is_number_integer() && json.get<int64_t>() == entry.second;
    });
    if (found == numbers.end()) {
      std::string expected = "expected one of ";
      for (const auto& entry : numbers) {
        expected += (&entry == &numbers.front() ? "" : ", ") + std::to_string(entry.second);
      }
      throw ArgumentError("", expected);
    }
    out = found->first;
  } else if constexpr (std::is_same_v<T, Empty>) {
    // No arguments: nothing, or an object without fields.
    if (json.is_null()) return;
    if (!json.is_object()) throw ArgumentError("", "expected an object");
    if (!json.empty()) throw ArgumentError(json.begin().key(), "unknown field");
  } else if constexpr (Record<T>) {
    if (!json.is_object()) throw ArgumentError("", "expected an object");
    for (auto item = json.begin(); item != json.end(); ++item) {
      // A plain name rather than a structured binding: clang before 16 cannot capture one.
      const std::string& key = item.key();
      bool known = false;
      forEachField<T>([&](std::string_view name, auto) { known = known || name == key; });
      if (!known) throw ArgumentError(key, "unknown field");
    }
    forEachField<T>([&](std::string_view name, auto member) {
      using Field = std::remove_cvref_t<decltype(out.*member)>;
      const auto found = json.find(name);
      if (found == json.end()) {
        if constexpr (IsOptional<Field>::value) {
          (out.*member).reset();
          return;
        } else {
          throw ArgumentError(std::string(name), "missing");
        }
      }
      try {
        readInto(*found, out.*member);
      } catch (const ArgumentError& e) {
        throw e.inside(name);
      }
    });
  } else {
    static_assert(sizeof(T) == 0, "not a contract type");
  }
}

}  // namespace detail

// Reads a value of a contract type strictly: no unknown field, no missing one, no wrong type.
template <class T>
T fromJson(const Json& json) {
  T out{};
  detail::readInto(json, out);
  return out;
}

template <class T>
Json toJson(const T& value) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                std::is_same_v<T, int64_t> || std::is_same_v<T, double>) {
    return Json(value);
  } else if constexpr (IsOptional<T>::value) {
    return value ? toJson(*value) : Json(nullptr);
  } else if constexpr (IsVector<T>::value) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(toJson(item));
    return out;
  } else if constexpr (IsTextMap<T>::value) {
    Json out = Json::object();
    for (const auto& [key, item] : value) out[key] = toJson(item);
    return out;
  } else if constexpr (Enum<T>) {
    return Json(std::string(enumText(value)));
  } else if constexpr (NumberEnum<T>) {
    for (const auto& [candidate, number] : enumNumbers<T>()) {
      if (candidate == value) return Json(number);
    }
    return Json(nullptr);
  } else if constexpr (std::is_same_v<T, Empty>) {
    return Json(nullptr);
  } else if constexpr (Record<T>) {
    Json out = Json::object();
    forEachField<T>([&](std::string_view name, auto member) {
      out[std::string(name)] = toJson(value.*member);
    });
    return out;
  } else {
    static_assert(sizeof(T) == 0, "not a contract type");
  }
}

}  // namespace kesto::contract

namespace kesto::contract {

// A list of declared operations or areas, walked by the generator and the tests.
template <class... T>
struct List {};

template <class... Lists>
struct Concat;
template <class... T>
struct Concat<List<T...>> {
  using type = List<T...>;
};
template <class... A, class... B, class... Rest>
struct Concat<List<A...>, List<B...>, Rest...> {
  using type = typename Concat<List<A..., B...>, Rest...>::type;
};

}  // namespace kesto::contract
