#include "ai/message_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ai/anthropic_client.h"
#include "common/error.h"
#include "common/http_client.h"
#include "tests/support/fake_anthropic.h"

namespace kesto {
namespace {

using fixtures::FakeAnthropic;

std::string errorText(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(MessageStreamReader, JoinsTheTextBlockWhateverWayTheBytesAreCut) {
  FakeAnthropic::Streaming streaming;
  streaming.chunkCharacters = 3;
  const auto events =
      FakeAnthropic::streamEvents(FakeAnthropic::thinkingThenText("{\"rows\":[1,2,3]}"), streaming);
  std::string all;
  for (const auto& e : events) all += e;
  // Fed whole, byte by byte, and with CRLF line ends: the same text each time.
  std::string crlf;
  for (const char c : all) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::size_t piece : {all.size(), std::size_t{1}, std::size_t{7}}) {
    for (const std::string* bytes : {&all, &crlf}) {
      std::vector<std::string> seen;
      MessageStreamReader reader([&](const std::string& text) { seen.push_back(text); });
      for (std::size_t at = 0; at < bytes->size(); at += piece) {
        reader.feed(std::string_view(*bytes).substr(at, piece));
      }
      EXPECT_TRUE(reader.finished());
      EXPECT_EQ(reader.text(), "{\"rows\":[1,2,3]}");
      EXPECT_EQ(reader.stopReason(), StopReason::EndTurn);
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.front(), "{\"r");  // the text grows delta by delta
      EXPECT_EQ(seen.back(), reader.text());
    }
  }
}

TEST(MessageStreamReader, AnErrorEventEndsTheReplyWithTheServicesMessage) {
  MessageStreamReader reader;
  EXPECT_EQ(
      errorText([&] {
        reader.feed(
            "event: error\ndata: {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\","
            "\"message\":\"Overloaded\"}}\n\n");
      }),
      "Anthropic API error (stream): Overloaded");
  MessageStreamReader broken;
  EXPECT_EQ(errorText([&] { broken.feed("data: {not json\n\n"); }),
            "Anthropic API returned a stream event that is not JSON");
}

class StreamMessageTest : public ::testing::Test {
 protected:
  LlmConfig config() const {
    LlmConfig c;
    c.apiKey = "sk-ant-api03-test-key-0123456789";
    c.model = "claude-sonnet-5";
    c.maxTokens = 16000;
    return c;
  }
  FakeAnthropic fake;
};

TEST_F(StreamMessageTest, AsksForAStreamAndReportsTheTextAsItGrows) {
  fake.setMessageReply(FakeAnthropic::text("{\"transactions\":[]}", "max_tokens"));
  std::vector<std::string> seen;
  StreamProgress progress;
  progress.onText = [&](const std::string& text) { seen.push_back(text); };
  const auto result = streamMessage(fake.baseUrl(), config(), "sys", "hello", progress);
  EXPECT_EQ(result.text, "{\"transactions\":[]}");
  EXPECT_EQ(result.stopReason, StopReason::MaxTokens);
  EXPECT_GE(seen.size(), 2u);
  ASSERT_EQ(fake.requestCount(), 1u);
  EXPECT_NE(fake.requests()[0].body.find(",\"stream\":true}"), std::string::npos);
}

TEST_F(StreamMessageTest, AStreamCutShortIsANetworkErrorAndAFailedReplyKeepsItsBody) {
  fake.setMessageReply(FakeAnthropic::text("{\"transactions\":[1,2,3,4,5,6]}"));
  fake.setStreaming({4, std::chrono::milliseconds(0), 2});
  EXPECT_EQ(errorText([&] { streamMessage(fake.baseUrl(), config(), "s", "u", {}); }),
            "NETWORK_ERROR");
  fake.setMessageReply(FakeAnthropic::apiError(529, "Overloaded"));
  const auto failed = errorText([&] { streamMessage(fake.baseUrl(), config(), "s", "u", {}); });
  EXPECT_EQ(failed.rfind("Anthropic API error (529): {", 0), 0u) << failed;
  EXPECT_NE(failed.find("Overloaded"), std::string::npos) << failed;
}

TEST_F(StreamMessageTest, ASlowStreamRunsPastTheStallLimitWhileBytesKeepComing) {
  // Ten events 300 ms apart take three seconds; no single silence reaches the 1 s limit.
  fake.setMessageReply(FakeAnthropic::text("0123456789"));
  fake.setStreaming({2, std::chrono::milliseconds(300), std::nullopt});
  const auto result =
      streamMessage(fake.baseUrl(), config(), "s", "u", {}, std::chrono::seconds(1));
  EXPECT_EQ(result.text, "0123456789");
}

TEST_F(StreamMessageTest, CancelStopsTheCallPromptly) {
  fake.setMessageReply(FakeAnthropic::text(std::string(400, 'x')));
  fake.setStreaming({1, std::chrono::milliseconds(50), std::nullopt});  // 20 s in all
  std::atomic<int> deltas = 0;
  StreamProgress progress;
  progress.onText = [&](const std::string&) { ++deltas; };
  progress.cancelled = [&] { return deltas.load() >= 3; };
  EXPECT_EQ(errorText([&] { streamMessage(fake.baseUrl(), config(), "s", "u", progress); }),
            std::string(kRequestCancelled));
  // Stopped within a few of the 400 deltas, not at the end of the stream.
  EXPECT_LT(deltas.load(), 50);
}

}  // namespace
}  // namespace kesto
