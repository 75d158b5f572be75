#include "import/redaction.h"

#include <algorithm>
#include <functional>

#include "common/text.h"
#include "import/ecma_pattern.h"
#include "import/holder_identity.h"
#include "import/identifier_checks.h"
#include "import/mask_patterns.h"

namespace kesto {
namespace {

struct Patterns {
  CompiledPattern ssn{ssnPattern()};
  CompiledPattern legacyHolderName{labelledHolderNamePattern()};
  CompiledPattern accountNumber{labelledAccountNumberPattern()};
  CompiledPattern cardNumber{cardNumberPattern()};
  CompiledPattern email{emailPattern()};
  CompiledPattern iban{ibanCandidatePattern()};
  CompiledPattern labelledPhone{labelledPhonePattern()};
  CompiledPattern unlabelledPhone{unlabelledPhonePattern()};
  CompiledPattern sortCode{sortCodePattern()};
  CompiledPattern accountAfterWord{accountNumberAfterWordPattern()};
  CompiledPattern sin{sinPattern()};
  CompiledPattern nationalInsurance{nationalInsurancePattern()};
  CompiledPattern birthDate{birthDatePattern()};
  CompiledPattern token{
      R"(\[(SSN|NAME|ADDRESS|EMAIL|PHONE|SORT_CODE|NATIONAL_ID|BIRTH_DATE)_REDACTED\]|\[(ACCOUNT|CARD|IBAN)_REDACTED_([A-Za-z0-9]{0,4})\])"};
};

const Patterns& patterns() {
  static const Patterns compiled;
  return compiled;
}

std::string_view spanText(std::string_view text, const MatchSpan& span) {
  return text.substr(span.start, span.end - span.start);
}

std::string digitsOf(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

// The last four characters of a number once its white space and hyphens are gone.
std::string lastFour(std::string_view compact) {
  return std::string(compact.size() > 4 ? compact.substr(compact.size() - 4) : compact);
}

std::string numbered(std::string_view prefix, std::string_view compact) {
  return std::string(prefix) + lastFour(compact) + "]";
}

// The match with the first occurrence of `part` inside it replaced.
std::string replaceFirstWithin(std::string_view match, std::string_view part,
                               std::string_view replacement) {
  std::string out(match);
  const std::size_t at = out.find(part);
  if (at != std::string::npos) out.replace(at, part.size(), replacement);
  return out;
}

// What replaces a match: the bytes [start, end) of the text become `text`.
struct Replacement {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;
};
using Replace =
    std::function<std::optional<Replacement>(std::string_view, const std::vector<MatchSpan>&)>;

Replacement whole(const std::vector<MatchSpan>& m, std::string text) {
  return {m[0].start, m[0].end, std::move(text)};
}
// The first group that took part becomes `text`; the rest of the match (a label) stays.
Replacement group(const std::vector<MatchSpan>& m, std::size_t index, std::string text) {
  return {m[index].start, m[index].end, std::move(text)};
}

std::size_t nextCharStart(std::string_view text, std::size_t pos) {
  ++pos;
  while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  return pos;
}

// The spans of a match worked out from its bounds alone, for patterns whose groups follow
// from them: finding the bounds costs a fraction of finding the captures.
using SpansFromBounds = std::vector<MatchSpan> (*)(std::string_view text, const MatchSpan& whole);

// Runs one pattern over the text and rebuilds it with what `replace` makes of each match.
// A match `replace` declines is passed over by one character, so a real one starting inside
// it is still found; the patterns are bounded in length, so the work stays linear.
std::string replaceAll(const std::string& text, const CompiledPattern& pattern,
                       const Replace& replace, SpansFromBounds spansFromBounds = nullptr) {
  std::string out;
  std::size_t copied = 0;
  bool replaced = false;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::vector<MatchSpan> m;
    if (spansFromBounds) {
      const MatchSpan whole = pattern.boundsFrom(text, pos);
      if (whole.matched()) m = spansFromBounds(text, whole);
    } else {
      m = pattern.matchFrom(text, pos);
    }
    if (m.empty()) break;
    const std::optional<Replacement> r = replace(text, m);
    if (!r) {
      pos = nextCharStart(text, m[0].start);
      continue;
    }
    if (out.empty()) out.reserve(text.size());
    out.append(text, copied, r->start - copied);
    out += r->text;
    copied = r->end;
    replaced = true;
    pos = r->end > m[0].start ? r->end : nextCharStart(text, m[0].start);
  }
  if (!replaced) return text;
  out.append(text, copied, std::string::npos);
  return out;
}

// Spans found on the original text, replaced in one pass; an overlapping later span is
// dropped.
struct KindSpan {
  TextSpan span;
  std::string_view token;
};
std::string replaceSpans(const std::string& text, std::vector<KindSpan> spans) {
  std::sort(spans.begin(), spans.end(),
            [](const KindSpan& a, const KindSpan& b) { return a.span.start < b.span.start; });
  std::string out;
  std::size_t copied = 0;
  for (const KindSpan& s : spans) {
    if (s.span.start < copied || s.span.end <= s.span.start) continue;
    out.append(text, copied, s.span.start - copied);
    out += s.token;
    copied = s.span.end;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

bool containsDigit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An amount written with a sign ("+1234.56") is no phone number: decimals follow, or the
// last group is two digits after a period or comma.
bool looksLikeAmount(std::string_view text, const MatchSpan& m) {
  if (m.end + 1 < text.size() && (text[m.end] == '.' || text[m.end] == ',') &&
      text[m.end + 1] >= '0' && text[m.end + 1] <= '9') {
    return true;
  }
  const std::string_view s = spanText(text, m);
  return s.size() >= 3 && (s[s.size() - 3] == '.' || s[s.size() - 3] == ',') &&
         containsDigit(s.substr(s.size() - 2)) && digitsOf(s.substr(s.size() - 2)).size() == 2;
}

// A labelled phone number starts at its first "+", "(" or digit: no label has one.
std::vector<MatchSpan> labelledPhoneSpans(std::string_view text, const MatchSpan& whole) {
  std::size_t start = whole.start;
  while (start < whole.end && text[start] != '+' && text[start] != '(' &&
         (text[start] < '0' || text[start] > '9')) {
    ++start;
  }
  return {whole, {start, whole.end}};
}
// The unlabelled forms are all group 1.
std::vector<MatchSpan> wholePhoneSpans(std::string_view, const MatchSpan& whole) {
  return {whole, whole};
}

std::optional<Replacement> phone(std::string_view text, const std::vector<MatchSpan>& m) {
  const MatchSpan& number = m[1];
  const std::size_t digits = digitsOf(spanText(text, number)).size();
  if (digits < 7 || digits > 15 || looksLikeAmount(text, number)) return std::nullopt;
  return group(m, 1, std::string(kPhoneToken));
}

// The longest run from the start of the candidate, ending at one of its groups, that is a
// valid IBAN: a candidate may run on into the next word.
std::optional<Replacement> iban(std::string_view text, const std::vector<MatchSpan>& m) {
  std::string_view candidate = spanText(text, m[0]);
  for (;;) {
    if (isValidIban(candidate)) {
      return Replacement{m[0].start, m[0].start + candidate.size(),
                         numbered(kIbanTokenPrefix, compactAlphanumeric(candidate))};
    }
    const std::size_t space = candidate.rfind(' ');
    if (space == std::string_view::npos || space < 15) return std::nullopt;
    candidate = candidate.substr(0, space);
  }
}

// The most names and addresses learnt from one text: a statement has a few holders; text
// made to hold thousands of labels must not grow the pattern that looks for them.
constexpr std::size_t kMaxLearnt = 24;
// A longer "name" or "address" is no such thing.
constexpr std::size_t kMaxEntryBytes = 256;
// The settings refuse entries of more characters, each at most four bytes.
constexpr std::size_t kMaxUserEntryBytes = 4 * kMaxAlwaysMaskCharacters;

template <typename T, typename Key>
void addOnce(std::vector<T>& list, T item, Key key) {
  if (list.size() >= kMaxLearnt) return;
  const auto k = key(item);
  if (k.size() > kMaxEntryBytes) return;
  if (std::any_of(list.begin(), list.end(), [&](const T& x) { return key(x) == k; })) return;
  list.push_back(std::move(item));
}

std::string nameKey(const HolderName& name) {
  std::string key;
  for (const std::string& w : name.words) key += toLowerCase(w) + " ";
  return key;
}
std::string addressKey(const std::string& address) {
  std::string key;
  for (const std::string& w : entryWords(address)) key += toLowerCase(w) + " ";
  return key;
}

std::string maskHolderContext(const std::string& text, const MaskOptions& options) {
  std::vector<KindSpan> spans;
  std::vector<HolderName> names;
  std::vector<std::string> addresses;
  for (const MailingBlock& block : findMailingBlock(text)) {
    if (block.name.end > block.name.start) {
      spans.push_back({block.name, kNameToken});
      addOnce(names, block.holder, nameKey);
    }
    spans.push_back({block.address, kAddressToken});
    addOnce(addresses, text.substr(block.address.start, block.address.end - block.address.start),
            addressKey);
  }
  for (const TextSpan& span : findLabelledAddresses(text)) {
    spans.push_back({span, kAddressToken});
    addOnce(addresses, text.substr(span.start, span.end - span.start), addressKey);
  }
  for (LabelledName& found : findLabelledNames(text)) {
    spans.push_back({found.span, kNameToken});
    addOnce(names, std::move(found.name), nameKey);
  }
  std::string out = replaceSpans(text, std::move(spans));

  // Every other appearance of what was found, and of what the user always masks.
  std::vector<std::string> literalNames;
  for (const std::string& entry : options.alwaysMask) {
    // The user's own entries are not subject to the limit on what is learnt.
    if (!trimWhiteSpace(entry).empty() && entry.size() <= kMaxUserEntryBytes) {
      (containsDigit(entry) ? addresses : literalNames).push_back(entry);
    }
  }
  const auto maskAnywhere = [&out](const std::string& source, std::string_view token) {
    if (source.empty()) return;
    const CompiledPattern anywhere(source);
    out = replaceAll(out, anywhere, [token](std::string_view, const std::vector<MatchSpan>& m) {
      return group(m, 1, std::string(token));
    });
  };
  maskAnywhere(namesAnywherePattern({}, addresses), kAddressToken);
  maskAnywhere(namesAnywherePattern(names, literalNames), kNameToken);
  return out;
}

}  // namespace

std::string redactPersonalData(std::string_view input, const MaskOptions& options) {
  const Patterns& p = patterns();
  std::string text = maskHolderContext(repairUtf8(input), options);

  const auto token = [](std::string_view t) { return std::string(t); };
  text = replaceAll(text, p.email, [&](std::string_view, const auto& m) {
    return std::optional(whole(m, token(kEmailToken)));
  });
  text = replaceAll(text, p.iban, iban);
  text = replaceAll(text, p.birthDate, [&](std::string_view, const auto& m) {
    return std::optional(group(m, 1, token(kBirthDateToken)));
  });
  text =
      replaceAll(text, p.sin, [&](std::string_view t, const auto& m) -> std::optional<Replacement> {
        const std::size_t index = m[1].matched() ? 1 : 2;
        if (!passesLuhn(spanText(t, m[index]))) return std::nullopt;
        return group(m, index, token(kNationalIdToken));
      });
  text = replaceAll(text, p.nationalInsurance,
                    [&](std::string_view t, const auto& m) -> std::optional<Replacement> {
                      // Prefixes never issued: BG, GB, KN, NK, NT, TN, ZZ.
                      const std::string prefix =
                          compactAlphanumeric(spanText(t, m[1])).substr(0, 2);
                      for (const char* bad : {"BG", "GB", "KN", "NK", "NT", "TN", "ZZ"}) {
                        if (prefix == bad) return std::nullopt;
                      }
                      return group(m, 1, token(kNationalIdToken));
                    });
  text = replaceAll(text, p.ssn, [&](std::string_view, const auto& m) {
    return std::optional(whole(m, token(kSsnToken)));
  });
  text = replaceAll(text, p.sortCode,
                    [&](std::string_view t, const auto& m) -> std::optional<Replacement> {
                      if (m[1].matched()) return group(m, 1, token(kSortCodeToken));
                      // A sort code and the account number after it: each its own token, the words
                      // between stay.
                      std::string joined = token(kSortCodeToken);
                      joined += t.substr(m[2].end, m[3].start - m[2].end);
                      joined += numbered(kAccountTokenPrefix, digitsOf(spanText(t, m[3])));
                      return Replacement{m[2].start, m[3].end, joined};
                    });
  text = replaceAll(text, p.labelledPhone, phone, labelledPhoneSpans);
  text = replaceAll(text, p.unlabelledPhone, phone, wholePhoneSpans);
  text = replaceAll(text, p.legacyHolderName, [&](std::string_view t, const auto& m) {
    return std::optional(
        whole(m, replaceFirstWithin(spanText(t, m[0]), spanText(t, m[1]), kNameToken)));
  });
  text = replaceAll(text, p.accountNumber, [&](std::string_view t, const auto& m) {
    const std::string_view number = spanText(t, m[1]);
    return std::optional(
        whole(m, replaceFirstWithin(spanText(t, m[0]), number,
                                    numbered(kAccountTokenPrefix, digitsOf(number)))));
  });
  text = replaceAll(text, p.accountAfterWord,
                    [&](std::string_view t, const auto& m) -> std::optional<Replacement> {
                      const std::string digits = digitsOf(spanText(t, m[1]));
                      if (digits.size() < 6) return std::nullopt;
                      return group(m, 1, numbered(kAccountTokenPrefix, digits));
                    });
  text = replaceAll(text, p.cardNumber, [&](std::string_view t, const auto& m) {
    return std::optional(
        whole(m, std::string(kCardTokenPrefix) + std::string(spanText(t, m[2])) + "]"));
  });
  return text;
}

std::vector<MaskedPiece> splitMaskedText(std::string_view masked) {
  static const std::vector<std::pair<std::string_view, MaskKind>> kinds{
      {"SSN", MaskKind::Ssn},
      {"NAME", MaskKind::Name},
      {"ADDRESS", MaskKind::Address},
      {"EMAIL", MaskKind::Email},
      {"PHONE", MaskKind::Phone},
      {"SORT_CODE", MaskKind::SortCode},
      {"NATIONAL_ID", MaskKind::NationalId},
      {"BIRTH_DATE", MaskKind::BirthDate},
      {"ACCOUNT", MaskKind::Account},
      {"CARD", MaskKind::Card},
      {"IBAN", MaskKind::Iban}};
  std::vector<MaskedPiece> pieces;
  std::size_t copied = 0;
  for (const auto& m : patterns().token.findAll(masked).matches) {
    const std::string_view name = spanText(masked, m[1].matched() ? m[1] : m[2]);
    const auto kind =
        std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == name; });
    if (m[0].start > copied) {
      pieces.push_back({std::string(masked.substr(copied, m[0].start - copied)), std::nullopt});
    }
    pieces.push_back({std::string(spanText(masked, m[0])), kind->second});
    copied = m[0].end;
  }
  if (copied < masked.size()) pieces.push_back({std::string(masked.substr(copied)), std::nullopt});
  return pieces;
}

std::string_view maskKindLabel(MaskKind kind) {
  switch (kind) {
    case MaskKind::Name:
      return "Names";
    case MaskKind::Address:
      return "Addresses";
    case MaskKind::Email:
      return "Email addresses";
    case MaskKind::Phone:
      return "Phone numbers";
    case MaskKind::BirthDate:
      return "Dates of birth";
    case MaskKind::Ssn:
      return "Social security numbers";
    case MaskKind::NationalId:
      return "National identity numbers";
    case MaskKind::Iban:
      return "IBANs";
    case MaskKind::SortCode:
      return "Sort codes";
    case MaskKind::Account:
      return "Account numbers";
    case MaskKind::Card:
      return "Card numbers";
  }
  return "Other";
}

}  // namespace kesto
