/*
 * Turns a JSON statement into a ParsedStatement, for whichever JSON type J supplies the access
 * calls used here. The whole value goes through validateParsedStatement first, and the required
 * fields are then read without checks of their own. An optional field that is absent or null
 * leaves its member as the struct initialises it. Transactions keep the order of the JSON array.
 */
#pragma once

#include <string>

#include "common/error.h"
#include "import/llm_json.h"
#include "import/parsed_statement.h"

namespace kesto {

// Whether `exchangeRate` is taken from the value: the model never sets it (the currency pass
// does), so a reply's own is ignored; a statement this program wrote carries it.
enum class ExchangeRateField { Read, Ignore };

// Reads a statement from a parsed JSON value of either kind; throws kesto::Error with the
// validation text when it does not have the shape of one.
template <typename J>
ParsedStatement readParsedStatement(const J& json, ExchangeRateField exchangeRate) {
  // Has to stay ahead of every read below, since the required fields are taken without asking
  // whether they exist.
  if (auto problem = validateParsedStatement(json)) throw Error(*problem);

  // Tests contains() before indexing, so a missing key is never looked up; an explicit null counts
  // as absent.
  const auto present = [](const J& object, const char* field) {
    return object.contains(field) && !object[field].is_null();
  };
  ParsedStatement s;
  s.institution = json["institution"].template get<std::string>();
  s.accountLastFour = json["accountLastFour"].template get<std::string>();
  s.periodStart = json["periodStart"].template get<std::string>();
  s.periodEnd = json["periodEnd"].template get<std::string>();
  s.openingBalance = json["openingBalance"].template get<double>();
  s.closingBalance = json["closingBalance"].template get<double>();
  if (present(json, "currency")) s.currency = json["currency"].template get<std::string>();
  if (present(json, "accountType")) {
    s.accountKind = parseAccountKind(json["accountType"].template get_ref<const std::string&>());
  }
  if (present(json, "printedTotals")) {
    const J& totals = json["printedTotals"];
    // A total that is not there becomes nullopt, which keeps it distinct from a printed total of
    // 0.
    const auto total = [&](const char* field) -> std::optional<double> {
      if (!present(totals, field)) return std::nullopt;
      return totals[field].template get<double>();
    };
    // Filled by position, so this order must match the members' declaration; all six share one
    // type, and a swap would still compile.
    s.printedTotals = {total("totalDebits"), total("totalCredits"), total("payments"),
                       total("purchases"),   total("fees"),         total("interest")};
  }
  const J& items = json["transactions"];
  s.transactions.reserve(items.size());
  for (std::size_t n = 0; n < items.size(); ++n) {
    const J& item = items[n];
    ParsedTransaction t;
    t.date = item["date"].template get<std::string>();
    t.merchant = item["merchant"].template get<std::string>();
    t.description = item["description"].template get<std::string>();
    t.amount = item["amount"].template get<double>();
    t.category = item["category"].template get<std::string>();
    t.confidence = item["confidence"].template get<double>();
    if (present(item, "originalCurrency")) {
      t.originalCurrency = item["originalCurrency"].template get<std::string>();
    }
    if (present(item, "originalAmount")) {
      t.originalAmount = item["originalAmount"].template get<double>();
    }
    if (present(item, "amountSource")) {
      t.amountSource =
          parseForeignAmountSource(item["amountSource"].template get_ref<const std::string&>());
    }
    if (present(item, "side")) {
      t.side = parsePrintedSide(item["side"].template get_ref<const std::string&>());
    }
    // With Ignore the field is not even looked at, so a value of the wrong type in it raises no
    // error here.
    if (exchangeRate == ExchangeRateField::Read && present(item, "exchangeRate")) {
      if (!item["exchangeRate"].is_number()) {
        // The index counts from zero: a bad rate in the third transaction is reported as
        // transactions[2].
        throw Error("transactions[" + std::to_string(n) + "].exchangeRate is not a number");
      }
      t.exchangeRate = item["exchangeRate"].template get<double>();
    }
    s.transactions.push_back(std::move(t));
  }
  return s;
}

}  // namespace kesto
