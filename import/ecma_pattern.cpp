/*
 * Wraps RE2 for searching UTF-8 text and reports results as byte offsets into the subject. The
 * constructor compiles the pattern or throws; after that the const match methods pass the whole
 * subject with a start position, so offsets and context stay those of the full text. findAll
 * repeats matchFrom, while boundsFrom and matchEndAt ask for group 0 alone. The UTF-8 helpers
 * check and repair text, and repairUtf8 makes a string fit to be a subject.
 */
#include "import/ecma_pattern.h"

#include <re2/re2.h>

#include <cctype>

#include "common/error.h"

namespace kesto {

namespace ecma {
// Has no brackets, so it can be joined with other characters in one class. RE2's own \s covers
// ASCII white space only. kSpace below is built from this string, so the order of the two
// definitions matters.
const std::string kSpaceChars =
    R"(\t\n\x{0B}\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF})";
const std::string kSpace = "[" + kSpaceChars + "]";

std::string anyCase(std::string_view literal) {
  std::string out;
  for (const char c : literal) {
    // std::isalpha is undefined for negative values, which a plain char above 0x7F can have.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::toupper(u));
      out += static_cast<char>(std::tolower(u));
      out += ']';
    } else {
      // Copied without escaping, so "co-op" gives "[Cc][Oo]-[Oo][Pp]", and a '.' would still match
      // any character.
      out += c;
    }
  }
  return out;
}
}  // namespace ecma

namespace {

// Memory RE2 may use for one pattern's automata. With too little, the DFA cache is flushed
// over and over on long text and matching falls back to the slower NFA; it stays linear
// either way.
constexpr int64_t kMaxAutomatonMemory = 64 << 20;

// Steps one byte, then over continuation bytes (10xxxxxx): from the start of a two-byte "é" it
// goes from 0 to 2. At the end of the text it returns size + 1, which ends the loop in findAll.
std::size_t nextCharStart(std::string_view text, std::size_t pos) {
  ++pos;
  while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  return pos;
}

}  // namespace

struct CompiledPattern::Impl {
  std::unique_ptr<re2::RE2> re;
  int groups = 0;
};

CompiledPattern::CompiledPattern(const std::string& pattern) : impl_(std::make_unique<Impl>()) {
  re2::RE2::Options options;
  options.set_encoding(re2::RE2::Options::EncodingUTF8);
  options.set_log_errors(false);
  options.set_max_mem(kMaxAutomatonMemory);
  impl_->re = std::make_unique<re2::RE2>(pattern, options);
  if (!impl_->re->ok()) {
    throw Error("Invalid text pattern: " + impl_->re->error() + " (at \"" +
                impl_->re->error_arg().substr(0, 80) + "\")");
  }
  impl_->groups = impl_->re->NumberOfCapturingGroups();
}

// Defined here because unique_ptr needs the complete Impl to delete it.
CompiledPattern::~CompiledPattern() = default;

std::vector<MatchSpan> CompiledPattern::matchFrom(std::string_view subject,
                                                  std::size_t from) const {
  // A start equal to the size is allowed, since a pattern can match the empty string at the end.
  if (from > subject.size()) return {};
  const re2::StringPiece text(subject.data(), subject.size());
  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(impl_->groups) + 1);
  if (!impl_->re->Match(text, from, subject.size(), re2::RE2::UNANCHORED, groups.data(),
                        static_cast<int>(groups.size()))) {
    return {};
  }
  std::vector<MatchSpan> spans(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // RE2 gives a null pointer for a group that took no part. A group that matched nothing has a
    // real pointer and gets start == end.
    if (groups[i].data() != nullptr) {
      const auto start = static_cast<std::size_t>(groups[i].data() - subject.data());
      spans[i] = {start, start + groups[i].size()};
    }
  }
  return spans;
}

MatchSpan CompiledPattern::boundsFrom(std::string_view subject, std::size_t from) const {
  if (from > subject.size()) return {};
  const re2::StringPiece text(subject.data(), subject.size());
  re2::StringPiece whole;
  if (!impl_->re->Match(text, from, subject.size(), re2::RE2::UNANCHORED, &whole, 1)) return {};
  const auto start = static_cast<std::size_t>(whole.data() - subject.data());
  return {start, start + whole.size()};
}

std::size_t CompiledPattern::matchEndAt(std::string_view subject, std::size_t at) const {
  if (at > subject.size()) return std::string::npos;
  const re2::StringPiece text(subject.data(), subject.size());
  re2::StringPiece whole;
  // ANCHOR_START ties the match to `at`, not to the start of the subject. The result is an offset
  // in the whole subject, and an empty match returns `at` itself.
  if (!impl_->re->Match(text, at, subject.size(), re2::RE2::ANCHOR_START, &whole, 1)) {
    return std::string::npos;
  }
  return static_cast<std::size_t>(whole.data() - subject.data()) + whole.size();
}

PatternMatches CompiledPattern::findAll(std::string_view subject) const {
  PatternMatches result;
  std::size_t pos = 0;
  // With "a*" on "ba" this finds 0-0, 1-2 and 2-2; the <= is what admits the last one.
  while (pos <= subject.size()) {
    std::vector<MatchSpan> spans = matchFrom(subject, pos);
    if (spans.empty()) break;
    // Read before the move below empties spans.
    const std::size_t start = spans[0].start;
    const std::size_t end = spans[0].end;
    result.matches.push_back(std::move(spans));
    // An empty match moves on by one character, as a global replace does.
    pos = end > start ? end : nextCharStart(subject, end);
  }
  return result;
}

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    // The smallest code point that needs this many bytes. C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    char32_t min = 0;
    char32_t c = 0;
    if ((b0 & 0xE0) == 0xC0) {
      len = 2, min = 0x80, c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3, min = 0x800, c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4, min = 0x10000, c = b0 & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      c = (c << 6) | (b & 0x3F);
    }
    // Refuses overlong forms, values past U+10FFFF and UTF-16 surrogates. E2 82 AC gives 0x20AC
    // and passes.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::string repairUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // Take the longest prefix of at most four bytes that is one valid character.
    std::size_t taken = 0;
    // Lengths are tried from one upwards, and the first valid one is a whole character: C3 A9
    // fails at one byte and passes at two.
    for (std::size_t len = 1; len <= 4 && i + len <= text.size(); ++len) {
      if (isValidUtf8(text.substr(i, len))) {
        taken = len;
        break;
      }
    }
    // Advances a single byte, so a cut-off E2 82 becomes two replacement characters. Each takes
    // three bytes, so the result can outgrow the reserved size.
    if (taken == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, taken));
      i += taken;
    }
  }
  return out;
}

}  // namespace kesto
