#include "import/holder_identity.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>

#include "common/text.h"
#include "import/ecma_pattern.h"
#include "import/mask_patterns.h"
#include "import/page_selection.h"

namespace kesto {
namespace {

// How far into the first page the mailing block may start, in bytes.
constexpr std::size_t kMailingBlockReach = 700;
constexpr std::size_t kMaxNameWords = 5;

// Words that start the next field or name a business, never part of a holder's name.
constexpr std::array<std::string_view, 62> kNotNameWords{
    "account",  "accounts", "acct",     "card",     "number",    "no",         "statement",
    "date",     "page",     "address",  "period",   "balance",   "summary",    "sort",
    "code",     "iban",     "bic",      "swift",    "phone",     "tel",        "telephone",
    "email",    "e-mail",   "customer", "member",   "opening",   "closing",    "payment",
    "due",      "minimum",  "new",      "previous", "credit",    "limit",      "available",
    "total",    "from",     "to",       "of",       "and",       "the",        "service",
    "services", "care",     "centre",   "center",   "support",   "bank",       "plc",
    "ltd",      "inc",      "llc",      "branch",   "box",       "po",         "private",
    "business", "details",  "your",     "dear",     "important", "information"};
constexpr std::array<std::string_view, 17> kTitles{"mr",   "mrs", "ms",   "miss", "mx",   "dr",
                                                   "prof", "sir", "dame", "herr", "frau", "mme",
                                                   "mlle", "m",   "sr",   "sra",  "sig"};

std::string bare(std::string_view word) {
  std::string out = toLowerCase(word);
  while (!out.empty() && (out.back() == '.' || out.back() == ',' || out.back() == ':')) {
    out.pop_back();
  }
  return out;
}

bool isTitle(std::string_view word) {
  const std::string b = bare(word);
  return std::find(kTitles.begin(), kTitles.end(), b) != kTitles.end();
}
bool isNotName(std::string_view word) {
  const std::string b = bare(word);
  return std::find(kNotNameWords.begin(), kNotNameWords.end(), b) != kNotNameWords.end();
}

const re2::RE2& nameWord() {
  static const re2::RE2 re(R"(\p{Lu}[\p{L}'\x{2019}\-]*\.?,?)");
  return re;
}

// A word of a name counts letters only; an initial is one letter with an optional period.
bool isInitial(std::string_view word) {
  static const re2::RE2 oneLetter(R"(\p{L})");
  const std::string b = bare(word);
  return re2::RE2::FullMatch(b, oneLetter);
}

struct Word {
  std::size_t start;
  std::size_t end;
  std::string_view text;
};

std::vector<Word> splitWords(std::string_view text, std::size_t offset) {
  std::vector<Word> words;
  std::size_t i = 0;
  const auto space = [&](std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (i < text.size()) {
    while (i < text.size() && space(i)) ++i;
    const std::size_t start = i;
    while (i < text.size() && !space(i)) ++i;
    if (i > start) words.push_back({offset + start, offset + i, text.substr(start, i - start)});
  }
  return words;
}

// The name among words that follow a label or precede an address: titles dropped in front,
// cut at the first word that is not a name word. Returns the span's word range.
struct NameWords {
  std::size_t first = 0;
  std::size_t last = 0;  // one past
  HolderName name;
};

bool acceptName(const std::vector<Word>& words, std::size_t first, std::size_t last,
                NameWords& out) {
  out = {first, last, {}};
  std::size_t full = 0;
  for (std::size_t i = first; i < last; ++i) {
    std::string_view w = words[i].text;
    if (i == first && w.ends_with(',')) out.name.surnameFirst = true;
    while (!w.empty() && (w.back() == ',' || w.back() == ':')) w.remove_suffix(1);
    out.name.words.emplace_back(w);
    if (!isInitial(w)) ++full;
  }
  return full >= 2 || (full >= 1 && out.name.words.size() >= 2 && out.name.surnameFirst);
}

// An address pattern may run on into the next field's first word ("… 75001 Paris Statement"):
// such words leave the span again.
TextSpan trimAddress(std::string_view text, TextSpan span) {
  for (;;) {
    const std::string_view inside = text.substr(span.start, span.end - span.start);
    const std::size_t space = inside.find_last_of(" \t\n\r\f\v,");
    if (space == std::string_view::npos) return span;
    if (!isNotName(inside.substr(space + 1))) return span;
    std::size_t end = span.start + space;
    while (end > span.start && (text[end - 1] == ' ' || text[end - 1] == ',')) --end;
    span.end = end;
  }
}

std::string wordPattern(std::string_view word) {
  if (isInitial(word)) {
    std::string letter(word);
    while (!letter.empty() && letter.back() == '.') letter.pop_back();
    return re2::RE2::QuoteMeta(letter) + R"(\.?)";
  }
  std::string w(word);
  while (!w.empty() && w.back() == '.') w.pop_back();
  return re2::RE2::QuoteMeta(w);
}

std::string joinWords(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ecma::kSpace + "+";
    out += wordPattern(w);
  }
  return out;
}

}  // namespace

std::vector<LabelledName> findLabelledNames(std::string_view text) {
  static const CompiledPattern pattern(holderNamePattern());
  static const CompiledPattern label(holderNameLabelPattern());
  std::vector<LabelledName> found;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    // Working out the group of this large pattern costs many times finding the match, and
    // the group is what follows the label: the match's start and end, and the label's end,
    // give it.
    const MatchSpan whole = pattern.boundsFrom(text, pos);
    if (!whole.matched()) break;
    pos = whole.end > whole.start ? whole.end : whole.start + 1;
    MatchSpan group{label.matchEndAt(text, whole.start), whole.end};
    if (!group.matched() || group.start > whole.end)
      group = pattern.matchFrom(text, whole.start)[1];
    std::vector<Word> words =
        splitWords(text.substr(group.start, group.end - group.start), group.start);
    std::size_t first = 0;
    while (first < words.size() && isTitle(words[first].text)) ++first;
    std::size_t last = first;
    while (last < words.size() && last - first < kMaxNameWords && !isNotName(words[last].text) &&
           !words[last].text.ends_with(':')) {
      ++last;
    }
    NameWords name;
    if (last <= first || !acceptName(words, first, last, name)) continue;
    std::size_t end = words[last - 1].end;
    while (end > words[first].start && (text[end - 1] == ',' || text[end - 1] == ':')) --end;
    found.push_back({{words[first].start, end}, std::move(name.name)});
  }
  return found;
}

std::vector<MailingBlock> findMailingBlock(std::string_view text) {
  static const CompiledPattern address(postalAddressPattern());
  // The address may run a little past the point where it has to start.
  // It comes before the transactions.
  std::string_view firstPage = text.substr(0, std::min(text.find('\n'), kMailingBlockReach + 300));
  firstPage = firstPage.substr(0, firstTransactionMarker(firstPage));
  const std::vector<MatchSpan> match = address.matchFrom(firstPage, 0);
  if (match.empty() || match[0].start > kMailingBlockReach) return {};
  MailingBlock block;
  block.address = trimAddress(text, {match[0].start, match[0].end});
  block.name = {match[0].start, match[0].start};
  // The name words just before the address, at most a few, back to the first that is not one.
  const std::vector<Word> before = splitWords(firstPage.substr(0, match[0].start), 0);
  std::size_t first = before.size();
  while (first > 0 && before.size() - first < kMaxNameWords) {
    const Word& w = before[first - 1];
    if (isTitle(w.text) || isNotName(w.text) || !re2::RE2::FullMatch(w.text, nameWord())) break;
    --first;
  }
  NameWords name;
  if (first < before.size() && acceptName(before, first, before.size(), name)) {
    block.name = {before[first].start, before.back().end};
    block.holder = std::move(name.name);
  }
  return {block};
}

std::vector<TextSpan> findLabelledAddresses(std::string_view text) {
  static const CompiledPattern pattern(labelledAddressPattern());
  std::vector<TextSpan> found;
  for (const auto& match : pattern.findAll(text).matches) {
    found.push_back(trimAddress(text, {match[1].start, match[1].end}));
  }
  return found;
}

std::vector<std::string> entryWords(std::string_view entry) {
  std::vector<std::string> words;
  for (const Word& w : splitWords(entry, 0)) {
    std::string_view t = w.text;
    while (!t.empty() && t.back() == ',') t.remove_suffix(1);
    if (!t.empty()) words.emplace_back(t);
  }
  return words;
}

std::string namesAnywherePattern(const std::vector<HolderName>& names,
                                 const std::vector<std::string>& literalEntries) {
  std::vector<std::string> variants;
  const std::string comma = ecma::kSpace + "*," + ecma::kSpace + "*";
  for (const HolderName& holder : names) {
    if (holder.words.size() < 2) continue;
    std::vector<std::string> given = holder.words;
    std::string surname;
    if (holder.surnameFirst) {
      surname = given.front();
      given.erase(given.begin());
    } else {
      // The last word that is not an initial; initials after it stay with the given names.
      auto it = std::find_if(given.rbegin(), given.rend(),
                             [](const std::string& w) { return !isInitial(w); });
      surname = *it;
      given.erase(std::next(it).base());
    }
    std::vector<std::string> fullGiven;
    std::copy_if(given.begin(), given.end(), std::back_inserter(fullGiven),
                 [](const std::string& w) { return !isInitial(w); });
    std::vector<std::vector<std::string>> givenForms{given};
    if (fullGiven != given && !fullGiven.empty()) givenForms.push_back(fullGiven);
    for (const auto& g : givenForms) {
      std::vector<std::string> ordered = g;
      ordered.push_back(surname);
      variants.push_back(joinWords(ordered));
      variants.push_back(wordPattern(surname) + comma + joinWords(g));
    }
  }
  for (const std::string& entry : literalEntries) {
    std::string joined;
    for (const std::string& w : entryWords(entry)) {
      if (!joined.empty()) joined += "(?:" + comma + "|" + ecma::kSpace + "+)";
      joined += re2::RE2::QuoteMeta(w);
    }
    if (!joined.empty()) variants.push_back(joined);
  }
  if (variants.empty()) return {};
  // Longer forms first, so that a name with its initials is taken whole.
  std::stable_sort(variants.begin(), variants.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string alternatives;
  for (const std::string& v : variants) {
    if (!alternatives.empty()) alternatives += "|";
    alternatives += v;
  }
  return R"((?:^|[^\p{L}\p{N}_])((?i:)" + alternatives + R"())(?:$|[^\p{L}\p{N}_]))";
}

}  // namespace kesto
