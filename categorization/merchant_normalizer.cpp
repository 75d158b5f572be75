#include "categorization/merchant_normalizer.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <memory>
#include <utility>

#include "common/error.h"
#include "common/text.h"

namespace kesto {
namespace {

// A compiled pattern shared by all threads; each match gets its own match data.
class CompiledPattern {
 public:
  explicit CompiledPattern(const std::string& pattern) : code_(nullptr, pcre2_code_free) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(),
                              PCRE2_UTF | PCRE2_DOLLAR_ENDONLY, &errorCode, &errorOffset, nullptr));
    if (!code_) {
      std::array<PCRE2_UCHAR, 256> message{};
      pcre2_get_error_message(errorCode, message.data(), message.size());
      throw Error("Invalid merchant pattern " + pattern + ": " +
                  reinterpret_cast<const char*>(message.data()));
    }
    pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE);  // without JIT it still matches
  }

  // Byte range of the leftmost match, or nothing. The subject must be valid UTF-8.
  std::optional<std::pair<std::size_t, std::size_t>> find(std::string_view subject) const {
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
        pcre2_match_data_create_from_pattern(code_.get(), nullptr), pcre2_match_data_free);
    if (!match) throw Error("Out of memory while matching a merchant name");
    const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                               subject.size(), 0, PCRE2_NO_UTF_CHECK, match.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (rc < 0)
      throw Error("Matching a merchant name failed with PCRE2 error " + std::to_string(rc));
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
    return std::make_pair(static_cast<std::size_t>(ovector[0]),
                          static_cast<std::size_t>(ovector[1]));
  }

 private:
  std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code_;
};

// Character classes with the meaning statement text had where these rules were made:
// white space includes the Unicode space separators, "any character" stops at line
// breaks, digits are ASCII only.
const std::string kSpace =
    R"([\t\n\x{0B}\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}])";
const std::string kAny = R"([^\n\r\x{2028}\x{2029}])";
const std::string kDigit = "[0-9]";

// Applied once each, in this order, to the upper-cased name; the first match is removed.
const std::vector<CompiledPattern>& cleanUpPatterns() {
  static const std::vector<CompiledPattern> patterns = [] {
    std::vector<CompiledPattern> list;
    // A store number such as #0042 and everything after it.
    list.emplace_back(kSpace + "*#" + kDigit + "+" + kAny + "*$");
    // The word STORE (any case) with a number, and everything after it.
    list.emplace_back(kSpace + "+[Ss][Tt][Oo][Rr][Ee]" + kSpace + "+" + kDigit + "+" + kAny + "*$");
    // A trailing state with a five- or nine-digit postal code.
    list.emplace_back(kSpace + "+[A-Z]{2}" + kSpace + "+" + kDigit + "{5}(?:-" + kDigit + "{4})?$");
    // A trailing two-letter word (a state).
    list.emplace_back(kSpace + "+[A-Z]{2}$");
    // A trailing word of eight or more letters and digits (reference codes).
    list.emplace_back(kSpace + "+[A-Z0-9]{8,}$");
    // A trailing date such as 12/31.
    list.emplace_back(kSpace + "+" + kDigit + "{2}/" + kDigit + "{2}$");
    return list;
  }();
  return patterns;
}

}  // namespace

const std::vector<MerchantPrefix>& merchantPrefixTable() {
  static const std::vector<MerchantPrefix> table{
      {"SQ *", std::nullopt},     {"SQ*", std::nullopt},      {"TST*", std::nullopt},
      {"AMZN MKTP", "AMAZON"},    {"AMZN MKTP US", "AMAZON"}, {"AMAZON.COM", "AMAZON"},
      {"AMZ*", "AMAZON"},         {"GOOGLE *", "GOOGLE"},     {"APPLE.COM/", "APPLE"},
      {"PAYPAL *", std::nullopt}, {"PP*", std::nullopt},      {"VENMO *", "VENMO"},
      {"ZELLE *", "ZELLE"},       {"CKE*", std::nullopt},     {"DD *", std::nullopt},
      {"DG *", std::nullopt},     {"SP *", std::nullopt},     {"IN *", std::nullopt},
  };
  return table;
}

std::string normalizeMerchant(std::string_view rawMerchant) {
  // Upper-casing goes through ICU, so the text is valid UTF-8 from here on.
  std::string text = toUpperCase(trimWhiteSpace(rawMerchant));

  for (const MerchantPrefix& entry : merchantPrefixTable()) {
    if (!text.starts_with(entry.prefix)) continue;
    text = entry.replacement ? std::string(*entry.replacement)
                             : trimWhiteSpace(std::string_view(text).substr(entry.prefix.size()));
    break;
  }

  for (const CompiledPattern& pattern : cleanUpPatterns()) {
    if (const auto match = pattern.find(text)) {
      text.erase(match->first, match->second - match->first);
    }
  }
  return trimWhiteSpace(text);
}

bool ruleMatches(std::string_view pattern, std::string_view merchant) {
  const std::string needle = toUpperCase(trimWhiteSpace(pattern));
  if (needle.empty()) return false;
  return toUpperCase(merchant).find(needle) != std::string::npos;
}

std::optional<MerchantRule> findMatchingRule(const std::vector<MerchantRule>& rules,
                                             std::string_view merchant) {
  const std::string haystack = toUpperCase(merchant);
  for (const MerchantRule& rule : rules) {
    const std::string needle = toUpperCase(trimWhiteSpace(rule.pattern));
    if (!needle.empty() && haystack.find(needle) != std::string::npos) return rule;
  }
  return std::nullopt;
}

bool patternEquals(std::string_view a, std::string_view b) {
  return toUpperCase(trimWhiteSpace(a)) == toUpperCase(trimWhiteSpace(b));
}

}  // namespace kesto
