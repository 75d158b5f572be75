#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "import/ecma_pattern.h"

namespace kesto::fixtures {

// The backtracking matcher (PCRE2, JIT, a work limit per start position) masking ran on
// before it moved to automata: the reference the automaton engine must agree with.
class BacktrackingPattern {
 public:
  explicit BacktrackingPattern(const std::string& pattern);
  ~BacktrackingPattern();
  BacktrackingPattern(const BacktrackingPattern&) = delete;
  BacktrackingPattern& operator=(const BacktrackingPattern&) = delete;

  struct Result {
    PatternMatches found;
    // Start positions given up because they exceeded the work limit: a comparison is only
    // meaningful when this is zero.
    std::size_t abandonedPositions = 0;
  };
  Result findAll(std::string_view subject) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kesto::fixtures
