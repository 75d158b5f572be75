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
};

// A pattern compiled once into automata (RE2) and shared by all threads: matching takes time
// linear in the subject whatever the text, and picks the same match and captures a
// backtracking matcher would (leftmost, then the preferred alternative and repetition
// count). Subjects must be valid UTF-8.
class CompiledPattern {
 public:
  explicit CompiledPattern(const std::string& pattern);
  ~CompiledPattern();
  CompiledPattern(const CompiledPattern&) = delete;
  CompiledPattern& operator=(const CompiledPattern&) = delete;

  // Every match in the subject.
  PatternMatches findAll(std::string_view subject) const;
  // The first match that starts at `from` or later (the text before `from` still counts for
  // `\b` and `^`); empty when there is none.
  std::vector<MatchSpan> matchFrom(std::string_view subject, std::size_t from) const;
  // Group 0 alone of that match, found without working out the captures (much cheaper with a
  // large pattern); unmatched when there is none.
  MatchSpan boundsFrom(std::string_view subject, std::size_t from) const;
  // The end of the match that starts exactly at `at`; npos when none does.
  std::size_t matchEndAt(std::string_view subject, std::size_t at) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// True when the text is well-formed UTF-8.
bool isValidUtf8(std::string_view text);
// The text with every malformed UTF-8 sequence replaced by U+FFFD.
std::string repairUtf8(std::string_view text);

}  // namespace kesto
