#include "import/redaction.h"

#include <vector>

#include "common/log.h"
#include "import/ecma_pattern.h"

namespace kesto {
namespace {

using ecma::anyCase;
using ecma::kSpace;
using ecma::kSpaceChars;

// The patterns read as the regular expressions they were written as: `\d` and `\w` are
// ASCII, `\s` is the full white-space set, and the case-insensitive ones ignore case for
// ASCII letters only (so no Kelvin sign or long s passes for a Latin letter). PCRE2's own
// caseless mode would fold those, hence the letter classes are spelled out.
const std::string kDigit = "[0-9]";
const std::string kWordChars = "A-Za-z0-9_";

std::string ssnPattern() {
  const std::string sep = "[" + kSpaceChars + R"(\-])";
  return R"(\b)" + kDigit + "{3}" + sep + kDigit + "{2}" + sep + kDigit + R"({4}\b)";
}

std::string holderNamePattern() {
  const std::string s = kSpace + "*";
  const std::string labels =
      "(?:" + anyCase("account") + s + anyCase("holder") + "|" + anyCase("customer") + s +
      anyCase("name") + "|" + anyCase("card") + s + anyCase("member") + "|" + anyCase("member") +
      s + anyCase("name") + "|" + anyCase("name") + s + anyCase("on") + s + anyCase("account") +
      "|" + anyCase("account") + s + anyCase("name") + "|" + anyCase("primary") + s +
      "(?:" + anyCase("card") + ")?" + anyCase("holder") + "|" + anyCase("cardholder") + ")";
  const std::string word = R"([A-Za-z][A-Za-z'\-]+)";
  return labels + "[" + kSpaceChars + ":]+(" + word + "(?:" + kSpace + "+" + word + "){1,4})";
}

std::string addressPattern() {
  const std::string unit = "(?:" + anyCase("APT") + "|" + anyCase("STE") + "|" + anyCase("SUITE") +
                           "|" + anyCase("UNIT") + "|#)";
  const std::string commaOrSpace = "[," + kSpaceChars + "]+";
  return R"(\b)" + kDigit + "{1,6}" + kSpace + "+[A-Za-z0-9][" + kWordChars + kSpaceChars +
         R"(.,#\-]{5,60}(?:)" + unit + kSpace + "*[" + kWordChars + R"(\-]+)" + kSpace + "*)?" +
         commaOrSpace + "[A-Za-z" + kSpaceChars + "]{2,30}" + commaOrSpace + "[A-Za-z]{2}" +
         kSpace + "+" + kDigit + R"({5}(?:\-)" + kDigit + R"({4})?\b)";
}

std::string accountNumberPattern() {
  const std::string labels = "(?:" + anyCase("account") + "|" + anyCase("acct") + "|" +
                             anyCase("a/c") + "|" + anyCase("routing") + "|" + anyCase("aba") +
                             "|" + anyCase("transit") + ")";
  return labels + "[" + kSpaceChars + "#:.]*(" + kDigit + "[0-9" + kSpaceChars + R"(\-]{4,20})" +
         kDigit + ")";
}

std::string cardNumberPattern() {
  return R"(\b()" + kDigit + R"([ .\-]?){12,15}()" + kDigit + R"({4})\b)";
}

struct Patterns {
  CompiledPattern ssn{ssnPattern()};
  CompiledPattern holderName{holderNamePattern()};
  CompiledPattern address{addressPattern()};
  CompiledPattern accountNumber{accountNumberPattern()};
  CompiledPattern cardNumber{cardNumberPattern()};
};

const Patterns& patterns() {
  static const Patterns compiled;
  return compiled;
}

std::string_view spanText(std::string_view text, const MatchSpan& span) {
  return text.substr(span.start, span.end - span.start);
}

// The last four characters of a number once its white space and hyphens are gone; the
// captured number holds nothing else besides ASCII digits.
std::string lastFourDigits(std::string_view number) {
  std::string digits;
  for (const char c : number) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits.size() > 4 ? digits.substr(digits.size() - 4) : digits;
}

// The match with the first occurrence of `part` inside it replaced.
std::string replaceFirstWithin(std::string_view match, std::string_view part,
                               std::string_view replacement) {
  std::string out(match);
  const std::size_t at = out.find(part);
  if (at != std::string::npos) out.replace(at, part.size(), replacement);
  return out;
}

// Runs one pattern over the text and rebuilds it with each match replaced by what
// `replace` makes of it.
template <typename Replace>
std::string replaceAll(const std::string& text, const CompiledPattern& pattern,
                       std::string_view what, Replace replace) {
  const PatternMatches found = pattern.findAll(text);
  if (found.abandonedPositions > 0) {
    log::line("[Parser] Redaction of " + std::string(what) + " gave up at " +
              std::to_string(found.abandonedPositions) +
              " position(s) that were too costly to examine; that text is left as it is");
  }
  if (found.matches.empty()) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (const auto& spans : found.matches) {
    out.append(text, copied, spans[0].start - copied);
    out += replace(std::string_view(text), spans);
    copied = spans[0].end;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

}  // namespace

std::string redactPersonalData(std::string_view input) {
  const Patterns& p = patterns();
  std::string text = repairUtf8(input);

  text = replaceAll(text, p.ssn, "social security numbers",
                    [](std::string_view, const auto&) { return std::string(kSsnToken); });
  text = replaceAll(text, p.holderName, "holder names",
                    [](std::string_view t, const std::vector<MatchSpan>& m) {
                      return replaceFirstWithin(spanText(t, m[0]), spanText(t, m[1]), kNameToken);
                    });
  text = replaceAll(text, p.address, "addresses",
                    [](std::string_view, const auto&) { return std::string(kAddressToken); });
  text = replaceAll(text, p.accountNumber, "account numbers",
                    [](std::string_view t, const std::vector<MatchSpan>& m) {
                      const std::string_view number = spanText(t, m[1]);
                      const std::string token =
                          std::string(kAccountTokenPrefix) + lastFourDigits(number) + "]";
                      return replaceFirstWithin(spanText(t, m[0]), number, token);
                    });
  text = replaceAll(text, p.cardNumber, "card numbers",
                    [](std::string_view t, const std::vector<MatchSpan>& m) {
                      return std::string(kCardTokenPrefix) + std::string(spanText(t, m[2])) + "]";
                    });
  return text;
}

}  // namespace kesto
