#include "import/mask_patterns.h"

#include "import/ecma_pattern.h"

namespace kesto {
namespace {

using ecma::anyCase;
using ecma::kSpace;
using ecma::kSpaceChars;

// `\d` and `\w` are ASCII in these patterns, as they were when the first five were written.
const std::string kDigit = "[0-9]";
const std::string kWordChars = "A-Za-z0-9_";

// White space as in the first five patterns, spelled shorter for the larger ones.
const std::string kWsChars =
    R"(\t-\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF})";
const std::string kWs = "[" + kWsChars + "]";

// Alternatives, each spelled in any ASCII case; a space inside one allows any white space.
std::string anyOf(std::initializer_list<std::string_view> words) {
  std::string out = "(?:";
  bool first = true;
  for (const std::string_view word : words) {
    if (!first) out += "|";
    first = false;
    std::string part;
    for (const char c : word) {
      if (c == ' ') {
        part += kWs + "*";
      } else if (std::string_view(".+*?()[]{}|^$\\/#-").find(c) != std::string_view::npos) {
        part += '\\';
        part += c;
      } else {
        part += anyCase(std::string_view(&c, 1));
      }
    }
    out += part;
  }
  return out + ")";
}

// A word of a name or a place: a letter of any script, then letters, apostrophes, hyphens
// or periods.
const std::string kPlaceWord = R"(\p{L}[\p{L}'\x{2019}.\-]*)";
// A capitalised name word or an initial, with its period.
const std::string kNameWord = R"(\p{Lu}[\p{L}'\x{2019}\-]*\.?)";
// Between the parts of an address: white space, a comma or both.
const std::string kAddressSep = "(?:" + kWs + "*," + kWs + "*|" + kWs + "+)";

std::string numberFirstStreet() {
  const std::string unitWord =
      anyOf({"apt", "apartment", "flat", "unit", "suite", "ste", "#"}) + "\\.?";
  const std::string unit = "(?:" + kAddressSep + unitWord + kWs + "*[A-Za-z0-9\\-]{1,6})?";
  // A flat or unit may come first: "Flat 2, 14 Queen's Road".
  const std::string leadingUnit = "(?:" + anyOf({"flat", "apt", "apartment", "unit", "suite"}) +
                                  "\\.?" + kWs + "*[A-Za-z0-9\\-]{1,6}" + kAddressSep + ")?";
  return "\\b" + leadingUnit + "[0-9]{1,5}[A-Za-z]?(?:[/\\-][0-9]{1,5})?(?:" + kAddressSep +
         kPlaceWord + "){1,5}?" + unit;
}

// "Hauptstraße 5", "Via Roma 12", "Calle Mayor 5": a street named first and numbered after.
std::string nameFirstStreet() {
  const std::string prefixed =
      anyOf({"via", "viale", "piazza", "corso", "largo", "calle", "avenida", "avda", "paseo",
             "plaza", "rua", "rue", "avenue", "boulevard", "chemin", "place", "ulica"}) +
      R"(\.?(?:)" + kWs + "+" + kPlaceWord + "){1,3}?";
  const std::string suffixed =
      R"(\p{L}*)" +
      anyOf({"strasse", "straße", "str.",   "weg",   "gasse", "platz", "allee", "ring",
             "laan",    "straat", "gracht", "plein", "kade",  "dreef", "vej",   "gade",
             "gatan",   "vägen",  "veien",  "gata",  "tie",   "katu"});
  return "(?:" + prefixed + "|" + suffixed + ")" + kWs + R"(+[0-9]{1,5}[A-Za-z]?)";
}

std::string city() {
  return kPlaceWord + "(?:" + kWs + "+" + kPlaceWord + "){0,3}";
}

}  // namespace

std::string ssnPattern() {
  const std::string sep = "[" + kSpaceChars + R"(\-])";
  return R"(\b)" + kDigit + "{3}" + sep + kDigit + "{2}" + sep + kDigit + R"({4}\b)";
}

std::string labelledHolderNamePattern() {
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

std::string usAddressPattern() {
  const std::string unit = "(?:" + anyCase("APT") + "|" + anyCase("STE") + "|" + anyCase("SUITE") +
                           "|" + anyCase("UNIT") + "|#)";
  const std::string commaOrSpace = "[," + kSpaceChars + "]+";
  return R"(\b)" + kDigit + "{1,6}" + kSpace + "+[A-Za-z0-9][" + kWordChars + kSpaceChars +
         R"(.,#\-]{5,60}(?:)" + unit + kSpace + "*[" + kWordChars + R"(\-]+)" + kSpace + "*)?" +
         commaOrSpace + "[A-Za-z" + kSpaceChars + "]{2,30}" + commaOrSpace + "[A-Za-z]{2}" +
         kSpace + "+" + kDigit + R"({5}(?:\-)" + kDigit + R"({4})?\b)";
}

std::string labelledAccountNumberPattern() {
  const std::string labels = "(?:" + anyCase("account") + "|" + anyCase("acct") + "|" +
                             anyCase("a/c") + "|" + anyCase("routing") + "|" + anyCase("aba") +
                             "|" + anyCase("transit") + ")";
  return labels + "[" + kSpaceChars + "#:.]*(" + kDigit + "[0-9" + kSpaceChars + R"(\-]{4,20})" +
         kDigit + ")";
}

std::string cardNumberPattern() {
  return R"(\b()" + kDigit + R"([ .\-]?){12,15}()" + kDigit + R"({4})\b)";
}

std::vector<LegacyMaskPattern> legacyMaskPatterns() {
  return {{"social security numbers", ssnPattern()},
          {"holder names", labelledHolderNamePattern()},
          {"addresses", usAddressPattern()},
          {"account numbers", labelledAccountNumberPattern()},
          {"card numbers", cardNumberPattern()}};
}

std::string emailPattern() {
  return R"(\b[A-Za-z0-9._%+\-]{1,64}@[A-Za-z0-9\-]{1,63}(?:\.[A-Za-z0-9\-]{1,63}){0,8}\.[A-Za-z]{2,24}\b)";
}

std::string ibanCandidatePattern() {
  // Groups of letters and digits after the country and check digits, as printed: in blocks
  // of four or in one run. The check digits decide which candidates are IBANs.
  return R"(\b[A-Za-z]{2}[0-9]{2}(?:[ ]?[A-Za-z0-9]){11,30}\b)";
}

std::string labelledPhonePattern() {
  const std::string labels =
      anyOf({"phone", "telephone", "tel", "mobile", "mob", "cell", "fax", "téléphone", "tél",
             "telefon", "teléfono", "telefono", "telefoon", "handy", "portable"});
  // Digits in groups, with an optional country code and a trunk "(0)"; an amount, a date or
  // a reference never follows such a label.
  return R"(\b)" + labels + R"(\.?(?:)" + kWs + "*" + anyOf({"no", "number"}) + R"(\.?)?[)" +
         kWsChars +
         R"(:#.]*(\+?(?:\([0-9]{1,5}\)|[0-9]{1,5})(?:[ \-./]?(?:\([0-9]{1,4}\)|[0-9]{1,6})){1,6}))";
}

std::string unlabelledPhonePattern() {
  // International numbers with their "+", North American numbers with the area code in
  // brackets, and UK mobile numbers: forms that neither amounts, dates nor references take.
  const std::string international = R"(\+[0-9]{1,3}(?:[ \-.]?\(0\))?(?:[ \-.]?[0-9]{1,5}){2,5})";
  const std::string northAmerican = R"(\([2-9][0-9]{2}\)[ ]?[0-9]{3}[ \-.][0-9]{4}\b)";
  const std::string ukMobile = R"(\b07[0-9]{3}[ ]?[0-9]{3}[ ]?[0-9]{3}\b)";
  return "(" + international + "|" + northAmerican + "|" + ukMobile + ")";
}

std::string sortCodePattern() {
  // A UK sort code after its label, or before an eight-digit account number.
  const std::string code = R"([0-9]{2}[\- ][0-9]{2}[\- ][0-9]{2})";
  return anyOf({"sort code", "sort-code", "sortcode"}) + R"([)" + kWsChars + R"(:#.]*()" + code +
         R"()\b|\b()" + code + R"()[)" + kWsChars + R"(,;/]+(?:)" +
         anyOf({"account", "acc", "a/c"}) + R"((?:)" + kWs + "*" + anyOf({"number", "no"}) +
         R"(\.?)?[)" + kWsChars + R"(:#.]*)?([0-9]{8})\b)";
}

std::string accountNumberAfterWordPattern() {
  // "Account number: 12345678" and its kin, which the first account pattern leaves alone.
  return anyOf(
             {"account", "acct", "acc", "a/c", "konto", "compte", "cuenta", "conto", "rekening"}) +
         kWs + "*" + anyOf({"number", "no", "nr", "nummer", "numéro", "número", "numero", "#"}) +
         R"(\.?[)" + kWsChars + R"(#:.]*([0-9][0-9)" + kWsChars + R"(\-]{2,24}[0-9]))";
}

std::string sinPattern() {
  return R"(\b([0-9]{3}[ \-][0-9]{3}[ \-][0-9]{3})\b|\b)" +
         anyOf({"sin", "social insurance number"}) + R"([)" + kWsChars + R"(:#.]*([0-9]{9})\b)";
}

std::string nationalInsurancePattern() {
  // Two prefix letters (never D, F, I, Q, U or V; never O second), six digits, a suffix A-D.
  return R"(\b((?:[A-CEGHJ-PR-TW-Za-ceghj-pr-tw-z][A-CEGHJ-NPR-TW-Za-ceghj-npr-tw-z]) ?[0-9]{2} ?[0-9]{2} ?[0-9]{2} ?[A-Da-d])\b)";
}

std::string birthDatePattern() {
  const std::string labels =
      anyOf({"date of birth", "birth date", "birthdate", "dob", "d.o.b.", "born", "geburtsdatum",
             "geboren", "date de naissance", "né le", "née le", "fecha de nacimiento",
             "data di nascita", "geboortedatum"});
  const std::string month = R"(\p{L}{3,9}\.?)";
  const std::string date =
      R"((?:[0-9]{1,2}[./\-][0-9]{1,2}[./\-][0-9]{2,4}|[0-9]{4}-[0-9]{2}-[0-9]{2}|[0-9]{1,2}(?:st|nd|rd|th)?)" +
      kWs + "+" + month + kWs + R"(+[0-9]{4}|)" + month + kWs + R"(+[0-9]{1,2}(?:st|nd|rd|th)?,?)" +
      kWs + R"(+[0-9]{4}))";
  return labels + "[" + kWsChars + ":]*(" + date + ")";
}

std::string holderNameLabelPattern() {
  const std::string labels = anyOf(
      {"account holder", "account holders", "customer name", "card member",   "cardmember",
       "member name",    "name on account", "name on card",  "account name",  "primary cardholder",
       "primary holder", "cardholder",      "card holder",   "account owner", "customer",
       "client",         "prepared for",    "statement for", "name:",         "kontoinhaber",
       "inhaber",        "titulaire",       "titular",       "intestatario",  "rekeninghouder"});
  return labels + "[" + kWsChars + ":]+";
}

std::string holderNamePattern() {
  const std::string title = anyOf({"mr", "mrs", "ms", "miss", "mx", "dr", "prof", "sir", "dame",
                                   "herr", "frau", "mme", "mlle", "m.", "sr", "sra", "sig"}) +
                            R"(\.?)" + kWs + "+";
  // A name stays on its page: pages are the lines of statement text.
  const std::string inlineWs =
      R"([\t\x{0B}\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{202F}\x{205F}\x{3000}\x{FEFF}])";
  return holderNameLabelPattern() + "((?:" + title + ")?" + kNameWord + "(?:(?:" + inlineWs + "*," +
         inlineWs + "*|" + inlineWs + "+)" + kNameWord + "){1,5})";
}

std::string postalAddressPattern() {
  const std::string street = "(?:" + numberFirstStreet() + "|" + nameFirstStreet() + ")";
  const std::string us =
      kAddressSep + city() + kAddressSep + R"([A-Za-z]{2})" + kWs + R"(+[0-9]{5}(?:-[0-9]{4})?\b)";
  const std::string canada = kAddressSep + city() + kAddressSep +
                             R"((?:AB|BC|MB|NB|NL|NS|NT|NU|ON|PE|QC|SK|YT))" + kWs +
                             R"(+[A-Za-z][0-9][A-Za-z] ?[0-9][A-Za-z][0-9]\b)";
  const std::string australia = kAddressSep + city() + kAddressSep +
                                R"((?:NSW|VIC|QLD|WA|SA|TAS|ACT|NT))" + kWs + R"(+[0-9]{4}\b)";
  const std::string ukPostcode = R"(\b[A-Za-z]{1,2}[0-9][A-Za-z0-9]? ?[0-9][A-Za-z]{2}\b)";
  const std::string uk = "(?:" + kAddressSep + city() + "){1,2}" + kAddressSep + ukPostcode;
  const std::string eircode =
      R"(\b(?:[AC-FHKNPRTV-Yac-fhknprtv-y][0-9]{2}|[Dd]6[Ww]) ?[0-9AC-FHKNPRTV-Yac-fhknprtv-y]{4}\b)";
  const std::string irishArea = "(?:" + anyOf({"co.", "co", "county"}) + kWs + "+" + kPlaceWord +
                                "|" + anyOf({"dublin"}) + kWs + R"(+[0-9]{1,2}[Ww]?\b))";
  const std::string ireland = "(?:" + kAddressSep + city() + "){0,2}" + kAddressSep +
                              "(?:" + irishArea + "(?:" + kAddressSep + eircode + ")?|" + eircode +
                              ")";
  const std::string continentalPostcode = R"((?:[A-Za-z]{1,2}-)?[0-9]{4,5}(?: ?[A-Z]{2}\b)?)";
  const std::string continentalCity =
      R"(\p{Lu}[\p{L}'\-]*(?:)" + kWs + "+" +
      anyOf({"am", "an", "im", "sur", "de", "la", "le", "del", "di", "en", "aan", "den"}) + kWs +
      R"(+\p{Lu}[\p{L}'\-]*)?)";
  const std::string postcodeFirst = kAddressSep + continentalPostcode + kWs + "+" + continentalCity;
  // The city may follow the postcode too ("12 rue de Rivoli 75001 Paris").
  const std::string postcodeAfter = kAddressSep + continentalCity + kAddressSep +
                                    "[0-9]{4,5}\\b(?:" + kWs + "+" + continentalCity + ")?";
  return street + "(?:" + us + "|" + canada + "|" + australia + "|" + uk + "|" + ireland + "|" +
         postcodeFirst + "|" + postcodeAfter + ")";
}

std::string labelledAddressPattern() {
  const std::string labels = anyOf({"address", "mailing address", "home address", "postal address",
                                    "correspondence address", "adresse", "anschrift", "dirección",
                                    "direccion", "indirizzo", "adres", "morada"});
  return labels + "[" + kWsChars + ":]*(" + postalAddressPattern() + ")";
}

}  // namespace kesto
