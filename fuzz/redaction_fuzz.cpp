// Redaction of statement text before it goes to the model: any text, however long or
// malformed, gives well-formed UTF-8 back, and redacting again never brings back what the
// first pass took out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "import/redaction.h"

using kesto::fuzz::check;

namespace {

std::size_t occurrences(std::string_view text, std::string_view token) {
  std::size_t count = 0;
  for (auto at = text.find(token); at != std::string_view::npos;
       at = text.find(token, at + token.size())) {
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::silenceLog();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string once = kesto::redactPersonalData(text);
  check(kesto::fuzz::isValidUtf8(once));
  if (kesto::fuzz::isValidUtf8(text) && text.find("REDACTED") == std::string_view::npos) {
    // Without tokens in the input, each token in the output is a replacement; a second pass
    // may find more but must keep every one of them.
    const std::string twice = kesto::redactPersonalData(once);
    for (std::string_view token : {kesto::kSsnToken, kesto::kNameToken, kesto::kAddressToken,
                                   kesto::kEmailToken, kesto::kPhoneToken, kesto::kSortCodeToken,
                                   kesto::kNationalIdToken, kesto::kBirthDateToken}) {
      check(occurrences(twice, token) >= occurrences(once, token));
    }
  }
  return 0;
}
