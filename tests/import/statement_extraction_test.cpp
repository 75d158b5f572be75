#include "import/statement_extraction.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ai/anthropic_client.h"
#include "common/error.h"
#include "import/extraction_prompts.h"
#include "tests/support/fake_anthropic.h"
#include "tests/support/log_capture.h"

namespace kesto {
namespace {

using fixtures::FakeAnthropic;

const std::string kKey = "sk-ant-api03-extraction-test-key";
const std::vector<std::string> kCategories = {"Groceries", "Dining", "Credit Card Payments"};

constexpr const char* kHead =
    R"({"institution":"Northwind Bank","accountLastFour":"4821","periodStart":"2024-03-01",)"
    R"("periodEnd":"2024-03-31","openingBalance":100,"closingBalance":58.5,"transactions":[)";

std::string transaction(int n) {
  return R"({"date":"2024-03-0)" + std::to_string(n) + R"(","merchant":"SHOP )" +
         std::to_string(n) +
         R"(","description":"","amount":-1.5,"category":"Groceries","confidence":0.9})";
}

// A reply with `count` transactions; `cutAfter` characters of it when given.
std::string reply(int count, std::optional<size_t> cutAfter = std::nullopt) {
  std::string text = kHead;
  for (int n = 1; n <= count; ++n) text += (n > 1 ? "," : "") + transaction(n);
  text += "]}";
  return cutAfter ? text.substr(0, *cutAfter) : text;
}

// A reply whose list is cut inside transaction `complete + 1`.
std::string cutReply(int complete) {
  std::string text = kHead;
  for (int n = 1; n <= complete; ++n) text += (n > 1 ? "," : "") + transaction(n);
  return text + (complete > 0 ? "," : "") + R"({"date":"2024-03-09","merch)";
}

class StatementExtractionTest : public ::testing::Test {
 protected:
  // Each model call gets the next scripted reply of the fake service.
  ParsedStatement extract(std::deque<FakeAnthropic::Reply> replies) {
    const MessageSender toFake = messagesApiSender(fake.baseUrl());
    const MessageSender send = [&](const LlmConfig& config, const std::string& system,
                                   const std::string& user) {
      if (!replies.empty()) {
        fake.setMessageReply(replies.front());
        replies.pop_front();
      }
      return toFake(config, system, user);
    };
    return extractStatementWithLlm("PAGE ONE\nPAGE TWO", extractionConfig(kKey, std::nullopt),
                                   kCategories, send);
  }
  std::string errorOf(std::deque<FakeAnthropic::Reply> replies) {
    try {
      extract(std::move(replies));
    } catch (const Error& e) {
      return e.what();
    }
    return "(no error)";
  }
  OrderedJson body(size_t request) { return OrderedJson::parse(fake.requests().at(request).body); }

  FakeAnthropic fake;
  fixtures::LogCapture log;
};

TEST_F(StatementExtractionTest, SendsTheSettingsSchemaPromptAndWrappedTextInWireOrder) {
  const ParsedStatement s = extract({FakeAnthropic::text(reply(2))});
  EXPECT_EQ(s.transactions.size(), 2u);
  ASSERT_EQ(fake.requestCount(), 1u);
  EXPECT_EQ(fake.requests()[0].header("x-api-key"), kKey);

  const std::string item =
      R"({"type":"object","properties":{"date":{"type":"string"},"merchant":{"type":"string"},)"
      R"("description":{"type":"string"},"amount":{"type":"number"},)"
      R"("category":{"type":"string"},"confidence":{"type":"number"},)"
      R"("originalCurrency":{"type":"string"},"originalAmount":{"type":"number"},)"
      R"("amountSource":{"type":"string","enum":["statement_converted","foreign_only"]},)"
      R"("side":{"type":"string","enum":["debit","credit"]}},)"
      R"("required":["date","merchant","description","amount","category","confidence"],)"
      R"("additionalProperties":false})";
  const std::string schema =
      R"({"type":"object","properties":{"institution":{"type":"string"},)"
      R"("accountLastFour":{"type":"string"},"periodStart":{"type":"string"},)"
      R"("periodEnd":{"type":"string"},"openingBalance":{"type":"number"},)"
      R"("closingBalance":{"type":"number"},"currency":{"type":"string"},)"
      R"("accountType":{"type":"string","enum":["card","bank"]},)"
      R"("printedTotals":{"type":"object","properties":{"totalDebits":{"type":"number"},)"
      R"("totalCredits":{"type":"number"},"payments":{"type":"number"},)"
      R"("purchases":{"type":"number"},"fees":{"type":"number"},"interest":{"type":"number"}},)"
      R"("additionalProperties":false},"transactions":{"type":"array","items":)" +
      item +
      R"(}},"required":["institution","accountLastFour","periodStart","periodEnd",)"
      R"("openingBalance","closingBalance","currency","accountType","transactions"],)"
      R"("additionalProperties":false})";
  const OrderedJson expected = {
      {"model", "claude-sonnet-5"},
      {"max_tokens", 16000},
      {"thinking", {{"type", "disabled"}}},
      {"output_config",
       {{"format", {{"type", "json_schema"}, {"schema", OrderedJson::parse(schema)}}}}},
      {"system", mainExtractionPrompt(kCategories)},
      {"messages",
       {{{"role", "user"}, {"content", "<statement>\nPAGE ONE\nPAGE TWO\n</statement>"}}}}};
  EXPECT_EQ(fake.requests()[0].body, expected.dump());
}

TEST_F(StatementExtractionTest, ThePromptsOfferTheCategoryNamesJoinedByCommas) {
  const std::string main = mainExtractionPrompt(kCategories);
  EXPECT_TRUE(main.starts_with("You are a financial statement parser. Your job is to extract"));
  EXPECT_NE(main.find("- category: Prefer one of these existing categories: Groceries, Dining, "
                      "Credit Card Payments. If none of these fit the transaction well"),
            std::string::npos);
  EXPECT_TRUE(main.ends_with("Extract only what is present; do not note anything as missing."));
  EXPECT_EQ(main.find("${"), std::string::npos);

  const std::string retry = shortRetryPrompt({"Travel"});
  EXPECT_NE(retry.find("prefer one of these existing categories: Travel. If none fit, suggest"),
            std::string::npos);
  EXPECT_TRUE(retry.ends_with("side?}]. No markdown. No code fences. No explanation."));
  // Both ask for the statement's own currency and kind of account.
  for (const std::string& prompt : {main, retry}) {
    EXPECT_NE(prompt.find("currency"), std::string::npos);
    EXPECT_NE(prompt.find("\"card\""), std::string::npos);
  }
}

TEST_F(StatementExtractionTest, AFencedReplyNeedsNoRetry) {
  const ParsedStatement s = extract({FakeAnthropic::text("```json\n" + reply(3) + "\n```")});
  EXPECT_EQ(s.transactions.size(), 3u);
  EXPECT_EQ(fake.requestCount(), 1u);
}

TEST_F(StatementExtractionTest, ProseIsRetriedWithTheShortPromptAtTheSameLimit) {
  const ParsedStatement s = extract(
      {FakeAnthropic::text("I could not read this statement."), FakeAnthropic::text(reply(1))});
  EXPECT_EQ(s.transactions.size(), 1u);
  ASSERT_EQ(fake.requestCount(), 2u);
  EXPECT_EQ(body(1)["system"], shortRetryPrompt(kCategories));
  EXPECT_EQ(body(1)["max_tokens"], 16000);
  EXPECT_EQ(body(1)["messages"], body(0)["messages"]);
  EXPECT_EQ(body(1)["output_config"], body(0)["output_config"]);
  EXPECT_TRUE(
      log.has("[LLM] First parse attempt failed. Response text (first 500 chars): "
              "I could not read this statement."));
}

TEST_F(StatementExtractionTest, AReplyCutAtTheLimitIsAskedAgainWithTheMainPromptAndMoreTokens) {
  const ParsedStatement s =
      extract({FakeAnthropic::text(cutReply(2), "max_tokens"), FakeAnthropic::text(reply(4))});
  EXPECT_EQ(s.transactions.size(), 4u);
  ASSERT_EQ(fake.requestCount(), 2u);
  EXPECT_EQ(body(1)["system"], mainExtractionPrompt(kCategories));
  EXPECT_EQ(body(1)["max_tokens"], 32000);
  OrderedJson first = body(0), second = body(1);
  second["max_tokens"] = first["max_tokens"];
  EXPECT_EQ(second, first) << "only the token limit changes";
}

TEST_F(StatementExtractionTest, WhenBothRepliesAreCutTheSecondIsSalvagedElseTheFirst) {
  ParsedStatement s = extract({FakeAnthropic::text(cutReply(2), "max_tokens"),
                               FakeAnthropic::text(cutReply(5), "max_tokens")});
  EXPECT_EQ(s.transactions.size(), 5u);
  EXPECT_EQ(s.transactions[4].merchant, "SHOP 5");
  EXPECT_EQ(s.institution, "Northwind Bank");
  EXPECT_TRUE(log.has("[LLM] Recovered 5 transactions from a truncated response"));

  s = extract({FakeAnthropic::text(cutReply(2), "max_tokens"),
               FakeAnthropic::text(cutReply(0), "max_tokens")});
  EXPECT_EQ(s.transactions.size(), 2u);
  EXPECT_TRUE(log.has("[LLM] Recovered 2 transactions from a truncated response"));
  EXPECT_EQ(fake.requestCount(), 4u);
}

TEST_F(StatementExtractionTest, NothingReadableEndsWithTheSingleError) {
  const std::string cutBeforeList = reply(3, 100);  // inside "periodEnd"
  ASSERT_NE(cutBeforeList.find("periodEnd"), std::string::npos);
  ASSERT_EQ(cutBeforeList.find("transactions"), std::string::npos);
  EXPECT_EQ(errorOf({FakeAnthropic::text(cutBeforeList, "max_tokens"),
                     FakeAnthropic::text(cutBeforeList, "max_tokens")}),
            "Failed to parse LLM response as valid JSON after retry");
  EXPECT_TRUE(
      log.has("[LLM] Retry parse also failed. Response text (first 500 chars): " + cutBeforeList));

  // A valid reply of the wrong shape counts as unreadable too; the log shows 500 characters.
  const std::string longProse(2000, 'x');
  EXPECT_EQ(errorOf({FakeAnthropic::text(R"({"institution": 5})"), FakeAnthropic::text(longProse)}),
            "Failed to parse LLM response as valid JSON after retry");
  EXPECT_TRUE(log.has("[LLM] Parsed JSON failed validation: institution is not a string"));
  EXPECT_TRUE(log.has("Response text (first 500 chars): " + std::string(500, 'x')));
  EXPECT_FALSE(log.has(std::string(501, 'x')));
  EXPECT_EQ(fake.requestCount(), 4u);
}

TEST_F(StatementExtractionTest, ClientErrorsPassThroughWithoutARetry) {
  EXPECT_EQ(errorOf({FakeAnthropic::apiError(401, "invalid x-api-key")}),
            R"(Anthropic API error (401): {"error":{"message":"invalid x-api-key","type":)"
            R"("authentication_error"},"type":"error"})");
  EXPECT_EQ(fake.requestCount(), 1u);
  EXPECT_EQ(errorOf({FakeAnthropic::emptyContent()}), "Anthropic API returned empty content");
  EXPECT_EQ(fake.requestCount(), 2u);

  // A failure of the second call ends the extraction the same way.
  EXPECT_EQ(errorOf({FakeAnthropic::text("no"), FakeAnthropic::apiError(529, "overloaded")})
                .starts_with("Anthropic API error (529)"),
            true);
  EXPECT_EQ(fake.requestCount(), 4u);

  EXPECT_THROW(extractStatementWithLlm("x", extractionConfig(std::nullopt, std::nullopt), {},
                                       messagesApiSender(fake.baseUrl())),
               Error);
  EXPECT_EQ(fake.requestCount(), 4u) << "nothing is sent without a key";
  fake.stop();
  EXPECT_EQ(errorOf({}), "NETWORK_ERROR");
}

TEST(ExtractionConfigTest, TheModelSettingWinsOverTheDefault) {
  const LlmConfig config = extractionConfig(std::string("k"), std::string("claude-opus-9"));
  EXPECT_EQ(config.model, "claude-opus-9");
  EXPECT_EQ(config.apiKey, "k");
  EXPECT_EQ(config.maxTokens, 16000);
  EXPECT_EQ(config.thinking, ThinkingMode::Disabled);
  EXPECT_EQ(config.provider, AiProvider::Anthropic);
  EXPECT_EQ(extractionConfig(std::nullopt, std::nullopt).model, "claude-sonnet-5");
  EXPECT_EQ(extractionConfig(std::nullopt, std::nullopt).apiKey, "");
}

}  // namespace
}  // namespace kesto
