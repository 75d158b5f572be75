// The automaton engine masking runs on against the backtracking engine it replaced, on the
// five patterns whose meaning stayed: for any text the backtracking engine examines in full,
// both find the same matches with the same captures.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "import/ecma_pattern.h"
#include "import/mask_patterns.h"
#include "tests/support/backtracking_pattern.h"

using kesto::fuzz::check;

namespace {

struct Pair {
  explicit Pair(const std::string& pattern) : automaton(pattern), backtracking(pattern) {}
  kesto::CompiledPattern automaton;
  kesto::fixtures::BacktrackingPattern backtracking;
};

// Owned by the list, so that the leak check at exit finds them freed with it.
const std::vector<std::unique_ptr<Pair>>& pairs() {
  static const std::vector<std::unique_ptr<Pair>> all = [] {
    std::vector<std::unique_ptr<Pair>> list;
    for (const auto& legacy : kesto::legacyMaskPatterns()) {
      list.push_back(std::make_unique<Pair>(legacy.pattern));
    }
    return list;
  }();
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::silenceLog();
  const std::string text =
      kesto::repairUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& pair : pairs()) {
    const auto reference = pair->backtracking.findAll(text);
    if (reference.abandonedPositions > 0) continue;
    const kesto::PatternMatches found = pair->automaton.findAll(text);
    check(found.matches.size() == reference.found.matches.size());
    for (std::size_t i = 0; i < found.matches.size(); ++i) {
      check(found.matches[i].size() == reference.found.matches[i].size());
      for (std::size_t g = 0; g < found.matches[i].size(); ++g) {
        check(found.matches[i][g].start == reference.found.matches[i][g].start);
        check(found.matches[i][g].end == reference.found.matches[i][g].end);
      }
    }
  }
  return 0;
}
