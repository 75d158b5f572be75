#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// Building blocks for patterns that must keep the meaning statement text had when the
// redaction rules were written: ASCII digits and word characters, the full set of white
// space, and letter case ignored for ASCII letters only.
namespace ecma {
// The characters of `\s`, for use inside a character class.
extern const std::string kSpaceChars;
// `\s` as a class of its own.
extern const std::string kSpace;
// A literal word matched in any ASCII letter case: "ab" becomes "[Aa][Bb]".
std::string anyCase(std::string_view literal);
}  // namespace ecma

// One capture of a match as byte offsets; `start == npos` when the group did not take part.
struct MatchSpan {
  std::size_t start = std::string::npos;
  std::size_t end = std::string::npos;
  bool matched() const { return start != std::string::npos; }
};

// All matches of a pattern, left to right and without overlap, with the spans of group 0
// and of each capture group.
struct PatternMatches {
  std::vector<std::vector<MatchSpan>> matches;
  // Start positions given up because matching there exceeded the work limit; the text at
  // those positions is treated as not matching.
  std::size_t abandonedPositions = 0;
};

// A PCRE2 pattern compiled once (with JIT where available) and shared by all threads. The
// pattern is compiled in UTF mode; subjects must be valid UTF-8.
class CompiledPattern {
 public:
  explicit CompiledPattern(const std::string& pattern);
  ~CompiledPattern();
  CompiledPattern(const CompiledPattern&) = delete;
  CompiledPattern& operator=(const CompiledPattern&) = delete;

  // Every match in the subject. Each attempt is bounded by a work limit, so a pathological
  // subject costs a bounded amount per start position instead of hanging.
  PatternMatches findAll(std::string_view subject) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// True when the text is well-formed UTF-8.
bool isValidUtf8(std::string_view text);
// The text with every malformed UTF-8 sequence replaced by U+FFFD.
std::string repairUtf8(std::string_view text);

}  // namespace kesto
