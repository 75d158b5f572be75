// libFuzzer target: no model reply, however malformed, deep, long or cut, may crash or hang
// the reading of replies. Built only with KESTO_BUILD_FUZZ (see fuzz.cmake).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/log.h"
#include "import/llm_json.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    kesto::log::setSink([](const std::string&) {});
    return true;
  }();
  (void)silenced;

  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  const auto statement = kesto::parseLlmJson(reply);
  if (statement) {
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
  return 0;
}
