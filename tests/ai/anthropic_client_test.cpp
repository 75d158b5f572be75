#include "ai/anthropic_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/error.h"
#include "tests/support/fake_anthropic.h"
#include "tests/support/log_capture.h"

namespace kesto {
namespace {

using fixtures::FakeAnthropic;

const std::string kKey = "sk-ant-api03-test-key-0123456789";

std::string errorText(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

class AnthropicClientTest : public ::testing::Test {
 protected:
  LlmConfig config(std::string apiKey = kKey) const {
    LlmConfig c;
    c.apiKey = std::move(apiKey);
    c.model = "claude-sonnet-5";
    c.maxTokens = 16000;
    return c;
  }
  LlmResult send(const LlmConfig& c) { return sendMessage(fake.baseUrl(), c, "sys", "hello"); }

  FakeAnthropic fake;
};

TEST_F(AnthropicClientTest, PostsTheFourHeadersAndTheBodyFieldsInOrder) {
  LlmConfig c = config();
  c.thinking = ThinkingMode::Disabled;
  // The schema's own order must survive: "type" before "properties" is not alphabetical.
  c.responseSchema = OrderedJson::parse(R"({"type":"object","properties":{"b":{},"a":{}}})");
  send(c);

  ASSERT_EQ(fake.requestCount(), 1u);
  const FakeAnthropic::Request r = fake.requests()[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/v1/messages");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(r.header("x-api-key"), kKey);
  EXPECT_EQ(r.header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(r.header("anthropic-dangerous-direct-browser-access"), "true");
  EXPECT_EQ(r.body,
            R"({"model":"claude-sonnet-5","max_tokens":16000,"thinking":{"type":"disabled"},)"
            R"("output_config":{"format":{"type":"json_schema","schema":)"
            R"({"type":"object","properties":{"b":{},"a":{}}}}},)"
            R"("system":"sys","messages":[{"role":"user","content":"hello"}]})");
}

TEST_F(AnthropicClientTest, LeavesOutThinkingAndOutputConfigWhenUnset) {
  LlmConfig c = config();
  c.maxTokens = 512;
  send(c);
  EXPECT_EQ(fake.requests().at(0).body,
            R"({"model":"claude-sonnet-5","max_tokens":512,"system":"sys",)"
            R"("messages":[{"role":"user","content":"hello"}]})");

  c.thinking = ThinkingMode::Adaptive;
  send(c);
  EXPECT_NE(fake.requests().at(1).body.find(
                R"("max_tokens":512,"thinking":{"type":"adaptive"},"system")"),
            std::string::npos);
}

TEST_F(AnthropicClientTest, AcceptsABaseAddressWithATrailingSlash) {
  EXPECT_EQ(sendMessage(fake.baseUrl() + "/", config(), "s", "u").text, "ok");
  EXPECT_EQ(fake.requests().at(0).path, "/v1/messages");
}

TEST_F(AnthropicClientTest, ReturnsTheFirstTextBlockAndMapsTheStopReason) {
  struct Case {
    FakeAnthropic::Reply reply;
    std::string text;
    StopReason stop;
  };
  const Case cases[] = {
      {FakeAnthropic::text("plain"), "plain", StopReason::EndTurn},
      {FakeAnthropic::thinkingThenText("after thinking"), "after thinking", StopReason::EndTurn},
      {FakeAnthropic::text("cut", "max_tokens"), "cut", StopReason::MaxTokens},
      {FakeAnthropic::text("no", "refusal"), "no", StopReason::Refusal},
      {FakeAnthropic::text("paused", "pause_turn"), "paused", StopReason::Other},
      {FakeAnthropic::withoutStopReason("bare"), "bare", StopReason::Other},
  };
  for (const Case& c : cases) {
    fake.setMessageReply(c.reply);
    const LlmResult result = send(config());
    EXPECT_EQ(result.text, c.text);
    EXPECT_EQ(result.stopReason, c.stop) << c.text;
  }
  fake.setMessageReply(FakeAnthropic::text("whole"));
  EXPECT_EQ(completeText(fake.baseUrl(), config(), "s", "u"), "whole");
}

TEST_F(AnthropicClientTest, WarnsWhenTheReplyWasCutAtTheTokenLimit) {
  fixtures::LogCapture log;
  fake.setMessageReply(FakeAnthropic::text("{\"partial\":", "max_tokens"));
  send(config());
  EXPECT_TRUE(log.has("[LLM] Response truncated at max_tokens — JSON is likely incomplete"));
  EXPECT_TRUE(log.has("max_tokens"));
}

TEST_F(AnthropicClientTest, FailsWithTheFixedTextsOfEachUnusableReply) {
  struct Case {
    FakeAnthropic::Reply reply;
    std::string error;
  };
  const Case cases[] = {
      {FakeAnthropic::emptyContent(), "Anthropic API returned empty content"},
      {{200, R"({"stop_reason":"end_turn"})"}, "Anthropic API returned empty content"},
      {{200, R"({"content":"text"})"}, "Anthropic API returned empty content"},
      {FakeAnthropic::thinkingOnly(), "Anthropic API returned no text block"},
      {FakeAnthropic::apiError(401, "invalid x-api-key"),
       R"(Anthropic API error (401): {"error":{"message":"invalid x-api-key",)"
       R"("type":"authentication_error"},"type":"error"})"},
      {FakeAnthropic::plain(500, "Internal oops"), "Anthropic API error (500): Internal oops"},
      {{200, "<html>"}, "Anthropic API returned a reply that is not JSON"},
  };
  for (const Case& c : cases) {
    fake.setMessageReply(c.reply);
    EXPECT_EQ(errorText([&] { send(config()); }), c.error) << c.reply.body;
  }
}

TEST_F(AnthropicClientTest, LogsTheStatusAndBodyOfAnErrorReply) {
  fixtures::LogCapture log;
  fake.setMessageReply(FakeAnthropic::plain(529, "Overloaded"));
  EXPECT_EQ(errorText([&] { send(config()); }), "Anthropic API error (529): Overloaded");
  EXPECT_TRUE(log.has("[LLM] API error: 529 Overloaded"));
}

TEST_F(AnthropicClientTest, AnEmptyKeySendsNothing) {
  EXPECT_EQ(errorText([&] { send(config("")); }), "NO_API_KEY");
  EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(AnthropicClientTest, AServiceThatCannotBeReachedIsANetworkError) {
  fake.stop();
  EXPECT_EQ(errorText([&] { send(config()); }), "NETWORK_ERROR");
}

TEST_F(AnthropicClientTest, AnAnswerTheModelTakesLongOverIsKeptButAStalledOneEnds) {
  using namespace std::chrono_literals;
  // The service writes nothing while the model works: longer than the stall limit is fine.
  fake.setMessagePacing(2500ms, std::nullopt);
  EXPECT_EQ(sendMessage(fake.baseUrl(), config(), "s", "u", 1s).text, "ok");

  // A reply that stops coming half-way ends as a network failure.
  fixtures::LogCapture log;
  fake.setMessagePacing(0ms, 20);
  EXPECT_EQ(errorText([&] { sendMessage(fake.baseUrl(), config(), "s", "u", 1s); }),
            "NETWORK_ERROR");
  EXPECT_TRUE(log.has("HTTP request failed: The connection stalled (no data for 1 s)"));
}

TEST_F(AnthropicClientTest, TheKeyReachesNoLogLineAndNoErrorEvenWhenTheReplyEchoesIt) {
  fixtures::LogCapture log;
  fake.setMessageReply(FakeAnthropic::apiError(400, "bad key " + kKey));
  const std::string error = errorText([&] { send(config()); });
  EXPECT_EQ(error.find(kKey), std::string::npos) << error;
  EXPECT_NE(error.find("Anthropic API error (400)"), std::string::npos);

  fake.setMessageReply(FakeAnthropic::text("fine", kKey));
  send(config());
  fake.stop();
  errorText([&] { send(config()); });
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find(kKey), std::string::npos) << line;
  }
}

TEST_F(AnthropicClientTest, KeyTestSendsTheSmallestMessageWithTheGivenKey) {
  fake.setValidKey("sk-good");
  const ApiKeyTestResult result = testApiKey(fake.baseUrl(), "sk-good");
  EXPECT_TRUE(result.valid);
  EXPECT_FALSE(result.message);
  const FakeAnthropic::Request r = fake.requests().at(0);
  EXPECT_EQ(r.path, "/v1/messages");
  EXPECT_EQ(r.header("x-api-key"), "sk-good");
  EXPECT_EQ(r.header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(r.header("anthropic-dangerous-direct-browser-access"), "true");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(r.body, R"({"model":"claude-haiku-4-5-20251001","max_tokens":1,)"
                    R"("messages":[{"role":"user","content":"hi"}]})");
}

TEST_F(AnthropicClientTest, KeyTestExplainsARejection) {
  fake.setValidKey("sk-good");
  ApiKeyTestResult result = testApiKey(fake.baseUrl(), "sk-bad");
  EXPECT_FALSE(result.valid);
  EXPECT_EQ(result.message, "invalid x-api-key");

  const std::pair<FakeAnthropic::Reply, std::string> cases[] = {
      {FakeAnthropic::plain(500, "Internal oops"), "HTTP 500"},
      {{403, R"({"error":{"type":"permission_error"}})"}, "HTTP 403"},
      {{429, R"({"error":"slow down"})"}, "HTTP 429"},
  };
  fake.setValidKey("sk-any");
  for (const auto& [reply, message] : cases) {
    fake.setMessageReply(reply);
    result = testApiKey(fake.baseUrl(), "sk-any");
    EXPECT_FALSE(result.valid);
    EXPECT_EQ(result.message, message);
  }
}

TEST_F(AnthropicClientTest, KeyTestWithoutAServiceGivesTheNetworkFailureReason) {
  fake.stop();
  const ApiKeyTestResult result = testApiKey(fake.baseUrl(), kKey);
  EXPECT_FALSE(result.valid);
  ASSERT_TRUE(result.message);
  EXPECT_FALSE(result.message->empty());
  EXPECT_NE(*result.message, "NETWORK_ERROR");
}

}  // namespace
}  // namespace kesto
