/*
 * Finds the successive matches of a PCRE2 pattern in UTF-8 text while capping the work of each
 * attempt. The constructor compiles the pattern twice, once free to search ahead and once anchored
 * to its start position, and sets the limits in a context both share. findAll searches from match
 * to match; when a search hits a limit, it tries the anchored form character by character, counts
 * the positions it gives up, and goes back to searching after the next match. Other errors are
 * thrown.
 */
#include "tests/support/backtracking_pattern.h"

// Has to come before pcre2.h: it makes the plain pcre2_ names stand for the 8-bit functions, so
// offsets are in bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>

#include "common/error.h"

namespace kesto::fixtures {

namespace {

// Work allowed for one match attempt. Real statement text needs a few thousand steps at
// most; long runs of white space before an address-like tail can need billions.
constexpr uint32_t kMatchLimit = 10'000;
constexpr uint32_t kDepthLimit = 100'000;
constexpr PCRE2_SIZE kJitStackMax = 4 * 1024 * 1024;

using CodePtr = std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)>;
using JitStackPtr = std::unique_ptr<pcre2_jit_stack, decltype(&pcre2_jit_stack_free)>;

// Each thread matches on its own JIT stack.
pcre2_jit_stack* threadJitStack(void*) {
  thread_local JitStackPtr stack(pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr),
                                 pcre2_jit_stack_free);
  // The thread_local pointer keeps ownership until the thread ends. If creation failed this is
  // null, and PCRE2 uses its small default stack.
  return stack.get();
}

CodePtr compile(const std::string& pattern, uint32_t extraOptions) {
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  CodePtr code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(),
                             PCRE2_UTF | extraOptions, &errorCode, &errorOffset, nullptr),
               pcre2_code_free);
  if (!code) {
    std::array<PCRE2_UCHAR, 256> message{};
    pcre2_get_error_message(errorCode, message.data(), message.size());
    throw Error("Invalid text pattern at offset " + std::to_string(errorOffset) + ": " +
                reinterpret_cast<const char*>(message.data()));
  }
  pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);  // without JIT it still matches, slower
  return code;
}

// Skips UTF-8 continuation bytes, which have the form 10xxxxxx: in "é", bytes C3 A9, position 0
// leads to 2. From the end of the text it returns size + 1, which ends the loops in findAll.
std::size_t nextCharStart(std::string_view text, std::size_t pos) {
  ++pos;
  while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  return pos;
}

}  // namespace

struct BacktrackingPattern::Impl {
  CodePtr unanchored{nullptr, pcre2_code_free};
  CodePtr anchored{nullptr, pcre2_code_free};
  std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)> context{
      nullptr, pcre2_match_context_free};

  // One attempt; returns PCRE2's result code.
  int run(const CodePtr& code, std::string_view subject, std::size_t from,
          pcre2_match_data* data) const {
    // The whole subject is passed with an offset, so lookbehinds still see the text before it.
    // PCRE2_NO_UTF_CHECK skips validation: the subject must be valid UTF-8 and the offset a
    // character start.
    return pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                       from, PCRE2_NO_UTF_CHECK, data, context.get());
  }
};

BacktrackingPattern::BacktrackingPattern(const std::string& pattern)
    : impl_(std::make_unique<Impl>()) {
  impl_->unanchored = compile(pattern, 0);
  impl_->anchored = compile(pattern, PCRE2_ANCHORED);
  impl_->context.reset(pcre2_match_context_create(nullptr));
  if (!impl_->context) throw Error("Out of memory while preparing a text pattern");
  pcre2_set_match_limit(impl_->context.get(), kMatchLimit);
  pcre2_set_depth_limit(impl_->context.get(), kDepthLimit);
  pcre2_jit_stack_assign(impl_->context.get(), threadJitStack, nullptr);
}

// Defined here because deleting through the unique_ptr needs the complete Impl type.
BacktrackingPattern::~BacktrackingPattern() = default;

BacktrackingPattern::Result BacktrackingPattern::findAll(std::string_view subject) const {
  Result result;
  // Sized for the pattern's capture groups; the anchored form has the same groups, so one block
  // serves both.
  MatchDataPtr data(pcre2_match_data_create_from_pattern(impl_->unanchored.get(), nullptr),
                    pcre2_match_data_free);
  if (!data) throw Error("Out of memory while matching a text pattern");

  const auto record = [&]() -> std::size_t {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const uint32_t pairs = pcre2_get_ovector_count(data.get());
    std::vector<MatchSpan> spans(pairs);
    for (uint32_t i = 0; i < pairs; ++i) {
      if (ovector[2 * i] != PCRE2_UNSET) spans[i] = {ovector[2 * i], ovector[2 * i + 1]};
    }
    // Both ends are read before spans is moved away.
    const std::size_t start = spans[0].start;
    const std::size_t end = spans[0].end;
    result.found.matches.push_back(std::move(spans));
    // An empty match moves on by one character, as a global replace does.
    return end > start ? end : nextCharStart(subject, end);
  };
  const auto fail = [](int rc) {
    std::array<PCRE2_UCHAR, 256> message{};
    pcre2_get_error_message(rc, message.data(), message.size());
    throw Error(std::string("Text pattern matching failed: ") +
                reinterpret_cast<const char*>(message.data()));
  };

  std::size_t pos = 0;
  while (pos <= subject.size()) {
    const int rc = impl_->run(impl_->unanchored, subject, pos, data.get());
    if (rc >= 0) {
      pos = record();
      continue;
    }
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc != PCRE2_ERROR_MATCHLIMIT && rc != PCRE2_ERROR_DEPTHLIMIT &&
        rc != PCRE2_ERROR_HEAPLIMIT && rc != PCRE2_ERROR_JIT_STACKLIMIT)
      fail(rc);
    // Somewhere ahead one start position is too costly. Step through the positions one by
    // one, giving up only those that exceed the limit themselves, until the next match.
    bool found = false;
    for (std::size_t at = pos; at <= subject.size(); at = nextCharStart(subject, at)) {
      const int anchoredRc = impl_->run(impl_->anchored, subject, at, data.get());
      if (anchoredRc >= 0) {
        pos = record();
        found = true;
        break;
      }
      if (anchoredRc == PCRE2_ERROR_NOMATCH) continue;
      if (anchoredRc == PCRE2_ERROR_MATCHLIMIT || anchoredRc == PCRE2_ERROR_DEPTHLIMIT ||
          anchoredRc == PCRE2_ERROR_HEAPLIMIT || anchoredRc == PCRE2_ERROR_JIT_STACKLIMIT) {
        ++result.abandonedPositions;
        continue;
      }
      fail(anchoredRc);
    }
    // No position up to the end matched, so searching again would find nothing new.
    if (!found) break;
  }
  return result;
}

}  // namespace kesto::fixtures
