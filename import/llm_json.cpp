/*
 * Turns a language model's reply into a ParsedStatement, or into nothing when the reply cannot be
 * used. parseLlmJson strips a code fence, parses, validates and only then calls
 * readParsedStatement, so the reader gets values whose fields have the checked types. For a reply
 * cut off inside its transaction list, salvageTruncatedJson makes a shorter text that closes
 * properly; that text still has to be parsed and validated. logPrefix stands apart from this path
 * and cuts text to a length in UTF-16 units.
 */
#include "import/llm_json.h"

#include <algorithm>
#include <exception>
#include <unordered_set>
#include <vector>

#include "common/log.h"
#include "common/text.h"
#include "import/parsed_statement_reader.h"

namespace kesto {
namespace {

constexpr std::string_view kFence = "```";

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The size is tested first because the unsigned subtraction would wrap around for a text shorter
// than the suffix.
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The reply without a surrounding code fence: "```", an optional "json" and white space
// before, and an optional line feed and "```" after.
std::string withoutCodeFence(std::string_view replyText) {
  std::string text = trimWhiteSpace(replyText);
  if (!startsWith(text, kFence)) return text;
  std::string_view rest = std::string_view(text).substr(kFence.size());
  if (startsWith(rest, "json")) rest.remove_prefix(4);
  // The whole text was trimmed, so only the front of the rest can hold white space.
  std::string body = trimWhiteSpace(rest);
  // The closing fence is optional: a reply that was cut off has an opening one only, and its body
  // is still returned.
  if (endsWith(body, kFence)) {
    body.resize(body.size() - kFence.size());
    if (!body.empty() && body.back() == '\n') body.pop_back();
  }
  return body;
}

// Gives the first problem found, or nothing when the value fits. It is a template so that both
// JSON types go through the same rules. Fields are tested with contains before they are read,
// because operator[] on a const object requires the key to exist.
template <typename J>
std::optional<std::string> validate(const J& value) {
  if (!value.is_object()) return "response is not an object";
  const auto isString = [](const J& object, const char* field) {
    return object.contains(field) && object[field].is_string();
  };
  const auto isNumber = [](const J& object, const char* field) {
    return object.contains(field) && object[field].is_number();
  };
  // Optional fields go through this test, so a null counts as left out; for the required ones a
  // null is an error. An empty string passes as a string.
  const auto present = [](const J& object, const char* field) {
    return object.contains(field) && !object[field].is_null();
  };

  for (const char* field : {"institution", "accountLastFour", "periodStart", "periodEnd"}) {
    if (!isString(value, field)) return std::string(field) + " is not a string";
  }
  for (const char* field : {"openingBalance", "closingBalance"}) {
    if (!isNumber(value, field)) return std::string(field) + " is not a number";
  }
  if (present(value, "currency") && !value["currency"].is_string()) {
    return std::string("currency is not a string");
  }
  if (present(value, "accountType")) {
    const J& kind = value["accountType"];
    // The type test has to come first: get_ref throws when the value is not a string.
    if (!kind.is_string() || !parseAccountKind(kind.template get_ref<const std::string&>())) {
      return std::string("accountType is not \"card\" or \"bank\"");
    }
  }
  if (present(value, "printedTotals")) {
    const J& totals = value["printedTotals"];
    if (!totals.is_object()) return std::string("printedTotals is not an object");
    for (const char* field :
         {"totalDebits", "totalCredits", "payments", "purchases", "fees", "interest"}) {
      if (present(totals, field) && !totals[field].is_number()) {
        return std::string("printedTotals.") + field + " is not a number";
      }
    }
  }
  if (!value.contains("transactions") || !value["transactions"].is_array()) {
    return "transactions is not an array";
  }

  const J& items = value["transactions"];
  for (std::size_t n = 0; n < items.size(); ++n) {
    const J& item = items[n];
    // Names the place in messages, counting from zero: a bad amount in the second item gives
    // "transactions[1].amount is not a number".
    const std::string at = "transactions[" + std::to_string(n) + "]";
    if (!item.is_object()) return at + " is not an object";
    for (const char* field : {"date", "merchant", "description"}) {
      if (!isString(item, field)) return at + "." + field + " is not a string";
    }
    if (!isNumber(item, "amount")) return at + ".amount is not a number";
    if (!isString(item, "category")) return at + ".category is not a string";
    if (!isNumber(item, "confidence")) return at + ".confidence is not a number";
    if (present(item, "originalCurrency") && !item["originalCurrency"].is_string()) {
      return at + ".originalCurrency is not a string";
    }
    if (present(item, "originalAmount") && !item["originalAmount"].is_number()) {
      return at + ".originalAmount is not a number";
    }
    if (present(item, "side")) {
      const J& side = item["side"];
      if (!side.is_string() || !parsePrintedSide(side.template get_ref<const std::string&>())) {
        return at + ".side is not \"debit\" or \"credit\"";
      }
    }
    if (present(item, "amountSource")) {
      const J& source = item["amountSource"];
      if (!source.is_string() ||
          !parseForeignAmountSource(source.template get_ref<const std::string&>())) {
        return at + ".amountSource is not a valid ForeignAmountSource";
      }
    }
  }
  return std::nullopt;
}

// Parses JSON text; the root object's keys are collected in the order of the text (a key
// given twice counts once, where it first appeared). A discarded value on a syntax error.
Json parseKeepingRootKeyOrder(const std::string& text, std::vector<std::string>& rootKeys) {
  std::unordered_set<std::string> seen;
  Json::parser_callback_t collectRootKeys = [&](int depth, Json::parse_event_t event,
                                                Json& parsed) {
    // Keys of the root object are reported at depth 1: in {"a":{"b":1}} "a" is collected, while
    // "b" comes at depth 2 and is not.
    if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (seen.insert(key).second) rootKeys.push_back(key);
    }
    // Returning false would drop the value from the parsed result; the callback only listens.
    return true;
  };
  return Json::parse(text, collectRootKeys, /*allow_exceptions=*/false);
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}

}  // namespace

std::optional<std::string> validateParsedStatement(const OrderedJson& value) {
  return validate(value);
}

std::optional<std::string> validateParsedStatement(const Json& value) {
  return validate(value);
}

std::optional<ParsedStatement> parseLlmJson(std::string_view replyText) {
  try {
    std::vector<std::string> rootKeys;
    const Json value = parseKeepingRootKeyOrder(withoutCodeFence(replyText), rootKeys);
    if (value.is_discarded()) return std::nullopt;
    if (!value.is_object()) rootKeys.clear();

    // Logs the names of the keys and none of their values.
    log::line("[LLM] JSON parsed successfully, keys: " + joined(rootKeys));
    if (auto problem = validateParsedStatement(value)) {
      log::line("[LLM] Parsed JSON failed validation: " + *problem);
      return std::nullopt;
    }
    // Reading the list without a check is possible only because validation has shown that it is
    // there and is an array.
    log::line("[LLM] Validation passed, transaction count: " +
              std::to_string(value["transactions"].size()));
    return readParsedStatement(value, ExchangeRateField::Ignore);
  } catch (const std::exception& e) {
    // Nothing above should throw for a reply of any shape; should it, the reply counts as
    // unreadable rather than ending the import.
    log::error("[LLM] Reading the reply failed:", e.what());
    return std::nullopt;
  }
}

// Keeps everything up to the last complete element of the list and closes the list and the root
// object after it. From {"transactions":[{"a":1},{"b" it makes {"transactions":[{"a":1}]}. Gives
// nothing when the list is missing, was closed, or has no complete element. An opening code fence
// stays in the result, and withoutCodeFence removes it later.
std::optional<std::string> salvageTruncatedJson(std::string_view replyText) {
  const std::string text = trimWhiteSpace(replyText);
  const std::size_t key = text.find("\"transactions\"");
  if (key == std::string::npos) return std::nullopt;
  const std::size_t open = text.find('[', key);
  if (open == std::string::npos) return std::nullopt;

  // Depth counts the brackets open inside the list, so it is 0 between elements. Brackets within
  // strings are text and must not count, hence the tracking of quotes and escapes.
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  std::optional<std::size_t> lastEnd;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (escaped) {
      escaped = false;
      continue;
    }
    if (c == '\\') {
      escaped = true;
      continue;
    }
    if (c == '"') {
      inString = !inString;
      continue;
    }
    if (inString) continue;
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return std::nullopt;  // the list was closed: not cut inside it
      // Back at depth 0 an element has just ended, so this is the latest place where the text can
      // be cut.
      if (--depth == 0) lastEnd = i + 1;
    }
  }
  if (!lastEnd) return std::nullopt;
  return text.substr(0, *lastEnd) + "]}";
}

// Goes forward by whole UTF-8 characters, taking the length from the lead byte, so the cut never
// splits a complete one. With 2 units, an "a" followed by an emoji gives just "a", as the emoji
// would bring the count to 3.
std::string logPrefix(std::string_view text, std::size_t units) {
  std::size_t used = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    const std::size_t cost = length == 4 ? 2 : 1;  // outside the BMP: a surrogate pair
    if (used + cost > units) break;
    used += cost;
    // A character cut short at the end of the text would carry the position past it; the minimum
    // holds it at the end.
    at = std::min(text.size(), at + length);
  }
  return std::string(text.substr(0, at));
}

}  // namespace kesto
