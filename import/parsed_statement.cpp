/*
 * Writes a parsed statement as ordered JSON, reads one back, and carries the currency fields of
 * its transactions out to separate rows and in again. Those rows are matched to transactions by
 * position alone, so the list must keep its order and length between `foreignAmountsOf` and
 * `applyForeignAmounts`. The JSON leaves out what was worked out locally, such as `pages`,
 * `statementAmount` and `extracted`, so a round trip loses it.
 */
#include "import/parsed_statement.h"

#include <utility>

#include "common/error.h"
#include "import/llm_json.h"
#include "import/parsed_statement_reader.h"

namespace kesto {
namespace {

OrderedJson transactionToJson(const ParsedTransaction& t) {
  OrderedJson json;
  json["date"] = t.date;
  json["merchant"] = t.merchant;
  json["description"] = t.description;
  json["amount"] = t.amount;
  json["category"] = t.category;
  json["confidence"] = t.confidence;
  if (t.originalCurrency) json["originalCurrency"] = *t.originalCurrency;
  // Tests whether a value is set, not whether it is non-zero: an amount of 0 is still written.
  if (t.originalAmount) json["originalAmount"] = *t.originalAmount;
  if (t.amountSource) json["amountSource"] = std::string(foreignAmountSourceText(*t.amountSource));
  if (t.exchangeRate) json["exchangeRate"] = *t.exchangeRate;
  if (t.side) json["side"] = std::string(printedSideText(*t.side));
  return json;
}

OrderedJson totalsToJson(const PrintedTotals& totals) {
  // Starts as an object, so that it would be {} and not null with no total set.
  OrderedJson json = OrderedJson::object();
  const auto put = [&json](const char* name, const std::optional<double>& value) {
    if (value) json[name] = *value;
  };
  put("totalDebits", totals.totalDebits);
  put("totalCredits", totals.totalCredits);
  put("payments", totals.payments);
  put("purchases", totals.purchases);
  put("fees", totals.fees);
  put("interest", totals.interest);
  return json;
}

}  // namespace

std::string_view accountKindText(AccountKind kind) {
  // Whatever is not Card becomes "bank", so a new kind needs its own branch here and in
  // `parseAccountKind`.
  return kind == AccountKind::Card ? "card" : "bank";
}

std::optional<AccountKind> parseAccountKind(std::string_view text) {
  // The match is exact: "Card" or " card" gives nothing.
  if (text == "card") return AccountKind::Card;
  if (text == "bank") return AccountKind::Bank;
  return std::nullopt;
}

std::string_view printedSideText(PrintedSide side) {
  // These words must stay the ones `parsePrintedSide` accepts, or a written side could not be read
  // back.
  return side == PrintedSide::Debit ? "debit" : "credit";
}

std::optional<PrintedSide> parsePrintedSide(std::string_view text) {
  if (text == "debit") return PrintedSide::Debit;
  if (text == "credit") return PrintedSide::Credit;
  return std::nullopt;
}

bool PrintedTotals::empty() const {
  // A total printed as 0 counts as present. A new total must be added here and in `totalsToJson`,
  // or `toJson` would omit it when it is the only one.
  return !totalDebits && !totalCredits && !payments && !purchases && !fees && !interest;
}

OrderedJson ParsedStatement::toJson() const {
  OrderedJson json;
  json["institution"] = institution;
  json["accountLastFour"] = accountLastFour;
  json["periodStart"] = periodStart;
  json["periodEnd"] = periodEnd;
  json["openingBalance"] = openingBalance;
  json["closingBalance"] = closingBalance;
  if (!currency.empty()) json["currency"] = currency;
  if (accountKind) json["accountType"] = std::string(accountKindText(*accountKind));
  if (!printedTotals.empty()) json["printedTotals"] = totalsToJson(printedTotals);
  // Set before the loop, so a statement without rows still gets an empty array.
  json["transactions"] = OrderedJson::array();
  for (const ParsedTransaction& t : transactions)
    json["transactions"].push_back(transactionToJson(t));
  return json;
}

ParsedStatement ParsedStatement::fromJson(const OrderedJson& json) {
  // `toJson` writes `exchangeRate`, so it is read here to survive the round trip.
  return readParsedStatement(json, ExchangeRateField::Read);
}

ParsedStatement ParsedStatement::fromJson(const Json& json) {
  return readParsedStatement(json, ExchangeRateField::Read);
}

std::vector<ForeignAmount> foreignAmountsOf(const std::vector<ParsedTransaction>& transactions) {
  std::vector<ForeignAmount> rows;
  rows.reserve(transactions.size());
  for (const ParsedTransaction& t : transactions) {
    // `statementAmount` is not copied: it is a result of the currency pass, not an input.
    ForeignAmount row;
    row.date = t.date;
    row.amount = t.amount;
    row.confidence = t.confidence;
    row.originalCurrency = t.originalCurrency;
    row.originalAmount = t.originalAmount;
    row.amountSource = t.amountSource;
    row.exchangeRate = t.exchangeRate;
    rows.push_back(std::move(row));
  }
  return rows;
}

void applyForeignAmounts(std::vector<ParsedTransaction>& transactions,
                         const std::vector<ForeignAmount>& resolved) {
  // Checked before anything is written, so a mismatch, say 3 rows for 4 transactions, leaves every
  // transaction unchanged.
  if (resolved.size() != transactions.size()) {
    throw Error("Foreign amounts do not match the transactions they were resolved for");
  }
  for (std::size_t i = 0; i < transactions.size(); ++i) {
    ParsedTransaction& t = transactions[i];
    const ForeignAmount& row = resolved[i];
    t.amount = row.amount;
    t.confidence = row.confidence;
    // Unset optionals are copied too, which clears an older value. `extracted` is not touched, so
    // the row from before the conversion remains.
    t.originalCurrency = row.originalCurrency;
    t.originalAmount = row.originalAmount;
    t.amountSource = row.amountSource;
    t.exchangeRate = row.exchangeRate;
    t.statementAmount = row.statementAmount;
  }
}

}  // namespace kesto
