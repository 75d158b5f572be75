// No model reply, however malformed, deep, long or cut, may crash or hang the reading of
// replies: parseLlmJson, salvageTruncatedJson and validateParsedStatement.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json.h"
#include "fuzz/fuzz_support.h"
#include "import/llm_json.h"

using kesto::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::silenceLog();
  const std::string_view reply(reinterpret_cast<const char*>(data), size);

  if (const auto statement = kesto::parseLlmJson(reply)) {
    // A statement that was read must survive its own JSON form.
    check(kesto::ParsedStatement::fromJson(statement->toJson()) == *statement);
  }

  if (const auto salvaged = kesto::salvageTruncatedJson(reply)) {
    check(salvaged->size() >= 2 && salvaged->ends_with("]}"));
    check(salvaged->size() <= reply.size() + 2);
    kesto::parseLlmJson(*salvaged);
  }

  const kesto::Json value = kesto::Json::parse(reply, nullptr, /*allow_exceptions=*/false);
  if (!value.is_discarded()) kesto::validateParsedStatement(value);
  const kesto::OrderedJson ordered =
      kesto::OrderedJson::parse(reply, nullptr, /*allow_exceptions=*/false);
  if (!ordered.is_discarded()) kesto::validateParsedStatement(ordered);
  return 0;
}
