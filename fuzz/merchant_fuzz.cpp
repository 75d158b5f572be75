// The merchant normaliser and rule matching on any printed name: no crash, a well-formed
// upper-case key, and a pattern always matches the name it was taken from.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "categorization/merchant_normalizer.h"
#include "common/text.h"
#include "fuzz/fuzz_support.h"

using kesto::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::silenceLog();
  FuzzedDataProvider input(data, size);
  const std::string pattern = input.ConsumeRandomLengthString(64);
  const std::string merchant = input.ConsumeRemainingBytesAsString();

  const std::string key = kesto::normalizeMerchant(merchant);
  check(kesto::fuzz::isValidUtf8(key));
  check(kesto::toUpperCase(key) == key);

  kesto::ruleMatches(pattern, merchant);
  kesto::patternEquals(pattern, merchant);
  if (!kesto::trimWhiteSpace(merchant).empty() && kesto::fuzz::isValidUtf8(merchant)) {
    check(kesto::ruleMatches(merchant, merchant));
    check(kesto::patternEquals(merchant, merchant));
  }
  return 0;
}
