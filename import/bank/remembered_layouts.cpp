/*
 * Stores what is known of each CSV layout as JSON text in the settings table and reads it back
 * with checks. The two remember functions load the stored layout, replace their own half of it and
 * write the whole row again, so mapping and account details can be saved in either order. Reading
 * goes through rememberedLayoutFromText in both the single and the bulk load, so a row is accepted
 * or refused by the same rules.
 */
#include "import/bank/remembered_layouts.h"

#include <exception>

#include "common/json.h"
#include "common/log.h"
#include "storage/database_settings_store.h"

namespace kesto {
namespace {

// The settings table holds one row per layout under this prefix and the layout key.
constexpr std::string_view kPrefix = "csv_layout:";

// The key names must match those mappingFrom looks up, or saved mappings stop loading. Date order
// and decimal style are written as words, so the stored text does not depend on the numeric values
// of the enums.
Json mappingJson(const CsvMapping& m) {
  return Json{{"headerRecord", m.headerRecord},
              {"date", m.date},
              {"description", m.description},
              {"memo", m.memo},
              {"amount", m.amount},
              {"debit", m.debit},
              {"credit", m.credit},
              {"balance", m.balance},
              {"currency", m.currency},
              {"dateOrder", std::string(dateOrderName(m.dateOrder))},
              {"decimal", m.decimal == DecimalStyle::Comma ? "comma" : "point"}};
}

// All or nothing: a missing column, a wrong type or an unknown date order rejects the whole
// mapping, so a half-filled one is not returned.
std::optional<CsvMapping> mappingFrom(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  CsvMapping m;
  const auto column = [&](const char* name, int& into) {
    const auto found = json.find(name);
    if (found == json.end() || !found->is_number_integer()) return false;
    // Read as 64 bits and range-checked before narrowing, so 5000000000 is refused instead of
    // being cut to some other int. -1 is the lowest value accepted.
    const auto value = found->get<int64_t>();
    if (value < -1 || value > 10000) return false;
    into = static_cast<int>(value);
    return true;
  };
  if (!column("headerRecord", m.headerRecord) || !column("date", m.date) ||
      !column("description", m.description) || !column("memo", m.memo) ||
      !column("amount", m.amount) || !column("debit", m.debit) || !column("credit", m.credit) ||
      !column("balance", m.balance) || !column("currency", m.currency)) {
    return std::nullopt;
  }
  const auto order = json.find("dateOrder");
  if (order == json.end() || !order->is_string()) return std::nullopt;
  const auto parsed = dateOrderFromName(order->get<std::string>());
  if (!parsed) return std::nullopt;
  m.dateOrder = *parsed;
  // More lenient than the fields above: a missing or unknown word means Point. A value that is not
  // a string throws, and rememberedLayoutFromText turns that into no layout.
  m.decimal =
      json.value("decimal", std::string()) == "comma" ? DecimalStyle::Comma : DecimalStyle::Point;
  return m;
}

std::string keyOf(const std::string& layout) {
  return std::string(kPrefix) + layout;
}

// A missing or unreadable row gives an empty layout, so the next save replaces a damaged row with
// a readable one.
RememberedLayout storedLayout(DatabaseService& service, const std::string& layout) {
  const auto text = getSetting(service, keyOf(layout));
  if (!text) return {};
  return rememberedLayoutFromText(*text).value_or(RememberedLayout{});
}

}  // namespace

std::optional<RememberedLayout> rememberedLayoutFromText(const std::string& text) {
  try {
    const Json json = Json::parse(text);
    if (!json.is_object()) return std::nullopt;
    RememberedLayout layout;
    // A null or absent mapping is valid and means that only account details are known. A mapping
    // that is present but malformed rejects the whole layout, account details included.
    if (const auto m = json.find("mapping"); m != json.end() && !m->is_null()) {
      layout.mapping = mappingFrom(*m);
      if (!layout.mapping) return std::nullopt;
    }
    // An absent field, or one that is not a string, reads as "" and does not reject the layout.
    const auto field = [&](const char* name) {
      const auto found = json.find(name);
      return found != json.end() && found->is_string() ? found->get<std::string>() : "";
    };
    layout.institution = field("institution");
    layout.accountLastFour = field("accountLastFour");
    layout.currency = field("currency");
    return layout;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string rememberedLayoutText(const RememberedLayout& layout) {
  Json json{{"institution", layout.institution},
            {"accountLastFour", layout.accountLastFour},
            {"currency", layout.currency}};
  // With no mapping this writes an explicit null, which the reader takes as none.
  json["mapping"] = layout.mapping ? mappingJson(*layout.mapping) : Json();
  return toJsonText(json);
}

std::map<std::string, RememberedLayout> loadRememberedLayouts(DatabaseService& service) {
  std::map<std::string, RememberedLayout> layouts;
  // Compares the prefix literally; in a LIKE pattern its underscore would match any character.
  service.getDatabase().each(
      "SELECT key, value FROM settings WHERE substr(key, 1, $1) = $2",
      {static_cast<int64_t>(kPrefix.size()), std::string(kPrefix)}, [&](const Row& row) {
        const std::string key = row.text(0);
        if (auto layout = rememberedLayoutFromText(row.text(1))) {
          // Undoes keyOf: the row "csv_layout:abc" is returned under "abc".
          layouts.emplace(key.substr(kPrefix.size()), std::move(*layout));
        } else {
          log::line("[Import] Skipping a remembered CSV layout that does not read");
        }
      });
  return layouts;
}

void rememberLayoutMapping(DatabaseService& service, const std::string& layout,
                           const CsvMapping& mapping) {
  // Loading first keeps the account fields; writing a new layout here would blank them.
  RememberedLayout stored = storedLayout(service, layout);
  stored.mapping = mapping;
  setSetting(service, keyOf(layout), rememberedLayoutText(stored));
}

void rememberLayoutAccount(DatabaseService& service, const std::string& layout,
                           const std::string& institution, const std::string& accountLastFour,
                           const std::string& currency) {
  // Loading first keeps the mapping, which this function does not receive.
  RememberedLayout stored = storedLayout(service, layout);
  stored.institution = institution;
  stored.accountLastFour = accountLastFour;
  stored.currency = currency;
  setSetting(service, keyOf(layout), rememberedLayoutText(stored));
}

}  // namespace kesto
