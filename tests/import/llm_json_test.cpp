/*
 * Checks the path from a model's reply text to a ParsedStatement: stripping the wrapping, parsing,
 * validating the shape, and salvaging a list that was cut short. Most cases start from the one
 * valid reply in kStatement and change a single field, so a failure points at that field. Where
 * log lines matter, a LogCapture is created before the call under test. The limits on log text,
 * counted in UTF-16 units, are checked at the end.
 */
#include "import/llm_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/error.h"
#include "tests/support/log_capture.h"

namespace kesto {
namespace {

// The first transaction has no foreign fields and the second has all of them, so one reply covers
// both forms. The exchangeRate of 9 is there to be ignored. The order of the root fields matters,
// because a test expects the log to list them in it.
constexpr const char* kStatement = R"({
  "institution": "Northwind Bank",
  "accountLastFour": "4821",
  "periodStart": "2024-03-01",
  "periodEnd": "2024-03-31",
  "openingBalance": 1200.5,
  "closingBalance": -310,
  "transactions": [
    {"date": "2024-03-02", "merchant": "CORNER GROCER", "description": "", "amount": -42.17,
     "category": "Groceries", "confidence": 0.92},
    {"date": "2024-03-05", "merchant": "TURKISH AIRLINES", "description": "WEB ISTANBUL",
     "amount": -1875.29, "category": "Travel", "confidence": 0.8, "originalCurrency": "TRY",
     "originalAmount": 60627.75, "amountSource": "statement_converted", "exchangeRate": 9}
  ]
})";

// The statement with one transaction field replaced by a raw JSON value.
std::string withTransactionField(int index, const std::string& field, const std::string& value) {
  OrderedJson json = OrderedJson::parse(kStatement);
  // The value is JSON text, so a string has to bring its own quotes: "7" sets a number, "\"high\""
  // a string. A field that is not there yet, such as note, is added.
  json["transactions"][index][field] = OrderedJson::parse(value);
  return json.dump();
}

std::string withRootField(const std::string& field, const std::string& value) {
  OrderedJson json = OrderedJson::parse(kStatement);
  json[field] = OrderedJson::parse(value);
  return json.dump();
}

TEST(ParseLlmJsonTest, ReadsABareReplyAndLogsItsKeysInReplyOrder) {
  fixtures::LogCapture log;
  const std::optional<ParsedStatement> s = parseLlmJson(kStatement);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->institution, "Northwind Bank");
  EXPECT_EQ(s->accountLastFour, "4821");
  EXPECT_EQ(s->periodEnd, "2024-03-31");
  EXPECT_EQ(s->openingBalance, 1200.5);
  EXPECT_EQ(s->closingBalance, -310);
  ASSERT_EQ(s->transactions.size(), 2u);
  EXPECT_EQ(s->transactions[0].amount, -42.17);
  EXPECT_FALSE(s->transactions[0].originalCurrency);
  const ParsedTransaction& foreign = s->transactions[1];
  EXPECT_EQ(foreign.originalCurrency, "TRY");
  EXPECT_EQ(foreign.originalAmount, 60627.75);
  EXPECT_EQ(foreign.amountSource, ForeignAmountSource::StatementConverted);
  EXPECT_FALSE(foreign.exchangeRate) << "the rate is the currency pass's, never the model's";

  // The keys must come in the order of the reply; a container that sorts its keys would put
  // accountLastFour first.
  EXPECT_TRUE(
      log.has("[LLM] JSON parsed successfully, keys: institution, accountLastFour, periodStart, "
              "periodEnd, openingBalance, closingBalance, transactions"));
  EXPECT_TRUE(log.has("[LLM] Validation passed, transaction count: 2"));
}

TEST(ParseLlmJsonTest, FencesAndSurroundingWhiteSpaceAreRemoved) {
  const std::string body = kStatement;
  // The closing fence may follow the body with or without a line break, and "json" may have spaces
  // after it. The no-break space is two bytes in UTF-8, so trimming ASCII white space alone would
  // leave it in front of the fence.
  for (const std::string& reply :
       {"```json\n" + body + "\n```", "  ```json" + body + "```\n\n", "```\n" + body + "\n```",
        "\u00a0\n```json  \n" + body + "\n```  "}) {
    const auto s = parseLlmJson(reply);
    ASSERT_TRUE(s) << reply;
    EXPECT_EQ(s->transactions.size(), 2u);
  }
}

TEST(ParseLlmJsonTest, ProseBrokenJsonAndInvalidShapesGiveNothing) {
  fixtures::LogCapture log;
  // Two of these, [1,2,3] and null, are well-formed JSON and get as far as validation, which is
  // where the logged message below comes from. The number 1e400 is too large for a double.
  for (const std::string reply :
       {"Here is the statement you asked for:", "", "```", "{\"institution\": \"A\"",
        "```json\n{\"a\":1}\n``` trailing prose", "[1,2,3]", "null", "1e400"}) {
    EXPECT_FALSE(parseLlmJson(reply)) << reply;
  }
  // One capture spans the whole loop, so this holds for all eight replies.
  EXPECT_FALSE(log.has("Validation passed"));
  EXPECT_TRUE(log.has("[LLM] Parsed JSON failed validation: response is not an object"));
}

TEST(ParseLlmJsonTest, AnEmptyTransactionListIsAValidStatement) {
  const auto s = parseLlmJson(withRootField("transactions", "[]"));
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->transactions.empty());
}

TEST(ParseLlmJsonTest, DeepAndWideRepliesAreRefusedWithoutHarm) {
  // What counts here is that the call returns at all: code that used a stack frame for each of the
  // million levels could exhaust the stack.
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  EXPECT_FALSE(parseLlmJson(deep));
  std::string wide = "{";
  // An ordered JSON object finds a key by walking its list, so filling one with 200,000 different
  // keys takes about 200,000 x 200,000 / 2 = 20 billion comparisons. The last key gives
  // institution a number, so the reply is invalid even for a reader that accepts the width.
  for (int i = 0; i < 200'000; ++i) wide += "\"k" + std::to_string(i) + "\":0,";
  wide += "\"institution\":1}";
  EXPECT_FALSE(parseLlmJson(wide));
  const std::string nestedInTransactions =
      R"({"transactions":[)" + std::string(200'000, '{') + "\"a\":";
  EXPECT_FALSE(parseLlmJson(nestedInTransactions));
  // No transaction is ever closed, so there is nothing complete to keep.
  EXPECT_FALSE(salvageTruncatedJson(nestedInTransactions));
}

TEST(ValidateParsedStatementTest, ReportsTheFirstProblemInTheFixedOrder) {
  // An error of nullopt means that the statement is valid. Where several things are wrong, the
  // earliest is expected: for "[{}, null]" that is the date of item 0, not the null at item 1.
  struct Case {
    std::string json;
    std::optional<std::string> error;
  } cases[] = {
      {kStatement, std::nullopt},
      {"null", "response is not an object"},
      {"\"text\"", "response is not an object"},
      {withRootField("institution", "null"), "institution is not a string"},
      {withRootField("accountLastFour", "4821"), "accountLastFour is not a string"},
      {withRootField("periodStart", "[]"), "periodStart is not a string"},
      {withRootField("periodEnd", "{}"), "periodEnd is not a string"},
      {withRootField("openingBalance", "\"1200.50\""), "openingBalance is not a number"},
      {withRootField("closingBalance", "true"), "closingBalance is not a number"},
      {withRootField("transactions", "{}"), "transactions is not an array"},
      {withRootField("transactions", "[{}, null]"), "transactions[0].date is not a string"},
      {withTransactionField(1, "date", "null"), "transactions[1].date is not a string"},
      {withTransactionField(0, "merchant", "7"), "transactions[0].merchant is not a string"},
      {withTransactionField(0, "description", "null"),
       "transactions[0].description is not a string"},
      {withTransactionField(1, "amount", "\"-1875.29\""), "transactions[1].amount is not a number"},
      {withTransactionField(0, "category", "[]"), "transactions[0].category is not a string"},
      {withTransactionField(0, "confidence", "\"high\""),
       "transactions[0].confidence is not a number"},
      {withTransactionField(1, "originalCurrency", "949"),
       "transactions[1].originalCurrency is not a string"},
      {withTransactionField(1, "originalAmount", "\"60,627.75\""),
       "transactions[1].originalAmount is not a number"},
      {withTransactionField(1, "amountSource", "\"converted\""),
       "transactions[1].amountSource is not a valid ForeignAmountSource"},
      {withTransactionField(1, "amountSource", "1"),
       "transactions[1].amountSource is not a valid ForeignAmountSource"},
      // Null optional fields pass, as do fields the statement does not know.
      {withTransactionField(1, "amountSource", "null"), std::nullopt},
      {withTransactionField(1, "originalCurrency", "null"), std::nullopt},
      {withTransactionField(0, "note", "{\"x\": 1}"), std::nullopt},
      {withRootField("currency", "\"CAD\""), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validateParsedStatement(OrderedJson::parse(c.json)), c.error) << c.json;
    // Json sorts its keys and OrderedJson keeps them as written. The same message from both shows
    // that the order of the checks does not depend on the order of the keys.
    EXPECT_EQ(validateParsedStatement(Json::parse(c.json)), c.error) << c.json;
  }
}

TEST(ValidateParsedStatementTest, AWrongTypeAtTheFourthTransactionNamesIndexThree) {
  OrderedJson json = OrderedJson::parse(kStatement);
  json["transactions"].push_back(json["transactions"][0]);
  json["transactions"].push_back(json["transactions"][0]);
  // The two copies of the valid first row bring the list to four, so rows 0 to 2 pass and the bad
  // amount sits at index 3.
  json["transactions"][3]["amount"] = "12.00";
  fixtures::LogCapture log;
  EXPECT_FALSE(parseLlmJson(json.dump()));
  EXPECT_TRUE(
      log.has("[LLM] Parsed JSON failed validation: transactions[3].amount is not a number"));
}

TEST(ParsedStatementTest, ToJsonAndFromJsonRoundTripWithOptionalFieldsLeftOut) {
  ParsedStatement s = *parseLlmJson(kStatement);
  // Parsing leaves the rate empty, so it is set by hand to bring this field into the round trip.
  s.transactions[1].exchangeRate = 0.0309;
  const OrderedJson json = s.toJson();
  EXPECT_FALSE(json["transactions"][0].contains("originalCurrency"));
  EXPECT_EQ(json["transactions"][1]["amountSource"], "statement_converted");
  EXPECT_EQ(ParsedStatement::fromJson(json), s);
  // Going through text as well shows that the numbers survive being printed and read again.
  EXPECT_EQ(ParsedStatement::fromJson(Json::parse(json.dump())), s);

  OrderedJson broken = json;
  broken["transactions"][1]["exchangeRate"] = "0.03";
  EXPECT_THROW(ParsedStatement::fromJson(broken), Error);
  // Two rows are wrong now, as the rate in row 1 is still a string. The message must name row 0,
  // the earlier one.
  broken["transactions"][0]["amount"] = nullptr;
  try {
    ParsedStatement::fromJson(broken);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "transactions[0].amount is not a number");
  }
}

TEST(SalvageTruncatedJsonTest, KeepsTheCompleteTransactionsOfAListCutShort) {
  struct Case {
    // What is salvaged is the reply up to the brace that ends its last complete transaction,
    // copied unchanged apart from leading white space, plus "]}" to close the list and the object.
    // In the first case the unfinished {"m":"C is dropped.
    std::string reply;
    std::optional<std::string> salvaged;
  } cases[] = {
      {R"({"a":"x","transactions":[{"m":"A"},{"m":"B"},{"m":"C)",
       R"({"a":"x","transactions":[{"m":"A"},{"m":"B"}]})"},
      // Braces, brackets, quotes and backslashes inside strings do not count.
      {R"(  {"transactions": [{"m":"}]{[\"\\"},{"m":"a\"b"}, {"m")",
       R"({"transactions": [{"m":"}]{[\"\\"},{"m":"a\"b"}]})"},
      // Nested values inside a transaction are part of it.
      {R"({"transactions":[{"x":{"y":[1,{}]}},{"x":{"y":[)",
       R"({"transactions":[{"x":{"y":[1,{}]}}]})"},
      // The list was closed: the reply was not cut inside it.
      {R"({"transactions":[{"m":"A"}]})", std::nullopt},
      {R"({"transactions":[{"m":"A"}], "extra": )", std::nullopt},
      // Cut before the list, or before its first transaction ended.
      {R"({"institution":"A","periodEnd":"2024-0)", std::nullopt},
      {R"({"transactions":)", std::nullopt},
      {R"({"transactions":[{"m":"A")", std::nullopt},
      {R"({"transactions":[)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(salvageTruncatedJson(c.reply), c.salvaged) << c.reply;
}

TEST(LogPrefixTest, CountsUtf16UnitsAndNeverSplitsACharacter) {
  EXPECT_EQ(logPrefix(std::string(600, 'a')).size(), 500u);
  EXPECT_EQ(logPrefix("short"), "short");
  // Each of these letters is two bytes in UTF-8 but one UTF-16 unit, so a limit of 2 keeps two
  // letters, or four bytes.
  EXPECT_EQ(logPrefix("\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9");
  // An emoji is two UTF-16 units: it does not fit into the one unit that is left.
  EXPECT_EQ(logPrefix("ab\U0001F600", 3), "ab");
  // The limit is inclusive: 1 + 1 + 2 units fill it exactly.
  EXPECT_EQ(logPrefix("ab\U0001F600", 4), "ab\U0001F600");
}

}  // namespace
}  // namespace kesto
