#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/json.h"
#include "tests/support/loopback_server.h"

namespace kesto::fixtures {

// A stand-in for the Messages API on 127.0.0.1 (a free port), for tests. It records every
// request and answers:
//  - POST /v1/messages with the scripted message reply (by default one text block "ok",
//    stop_reason "end_turn"); when a valid key is set, any other "x-api-key" gets 401 with
//    {"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}};
//  - GET /v1/models with the scripted models, `pageSize` at a time, following `after_id`
//    (or the scripted models reply instead);
//  - anything else with 404.
class FakeAnthropic {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
  };
  struct Request {
    std::string method;
    std::string path;
    std::string target;  // path and query as received
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::pair<std::string, std::string>> params;  // decoded query parameters
    std::string body;
    // The value of a header, names compared without case; none when absent.
    std::optional<std::string> header(const std::string& name) const;
    // The value of a query parameter; none when absent.
    std::optional<std::string> query(const std::string& name) const;
  };

  FakeAnthropic();
  ~FakeAnthropic();
  FakeAnthropic(const FakeAnthropic&) = delete;
  FakeAnthropic& operator=(const FakeAnthropic&) = delete;

  // "http://127.0.0.1:<port>"; stays the same after `stop`, which leaves nothing listening.
  const std::string& baseUrl() const { return http_.baseUrl(); }

  // Replies of POST /v1/messages from now on.
  void setMessageReply(Reply reply);
  // How POST /v1/messages answers in time: after `delay` of silence, and, when
  // `stallAfter` is set, with only that many bytes of the reply (its full length announced)
  // and then nothing more until the fake stops.
  void setMessagePacing(std::chrono::milliseconds delay, std::optional<size_t> stallAfter);
  // How a request with "stream": true is answered: the scripted reply's text blocks as
  // server-sent events, `chunkCharacters` of text per delta and `delay` between events;
  // with `cutAfterDeltas` the stream ends after that many deltas, without message_stop.
  struct Streaming {
    std::size_t chunkCharacters = 16;
    std::chrono::milliseconds delay{0};
    std::optional<std::size_t> cutAfterDeltas;
  };
  void setStreaming(Streaming streaming);
  // Answers POST /v1/messages per request instead of the scripted reply (the key check and
  // the pacing still apply): the reply, and for a streamed request how it streams (none:
  // as `setStreaming` says). Called on the server's threads, possibly several at once.
  struct Scripted {
    Reply reply;
    std::optional<Streaming> streaming;
  };
  void setResponder(std::function<Scripted(const Request&)> responder);
  // The most POST /v1/messages exchanges that were open at once (a stream counts until its
  // last event is written or the client left).
  int peakConcurrentMessages() const { return peakInFlight_; }
  int messagesInFlight() const { return inFlight_; }
  // The events a streamed request gets for `reply`.
  static std::vector<std::string> streamEvents(const Reply& reply, const Streaming& streaming);

  // Only this key is accepted by POST /v1/messages; others get 401. Unset: any key.
  void setValidKey(std::string key);
  // The models that GET /v1/models pages through, in the service's order.
  void setModels(std::vector<Json> models, size_t pageSize = 1000);
  // Replaces the model pages with this reply.
  void setModelsReply(Reply reply);

  std::vector<Request> requests() const;
  size_t requestCount() const;
  void stop();

  // Scripted replies.
  static Reply text(const std::string& text, const std::string& stopReason = "end_turn");
  static Reply thinkingThenText(const std::string& text);
  static Reply thinkingOnly();
  static Reply emptyContent();
  static Reply withoutStopReason(const std::string& text);
  // {"type":"error","error":{"type":…,"message":message}} with the status.
  static Reply apiError(int status, const std::string& message);
  static Reply plain(int status, const std::string& body);

  // One model as the models endpoint lists it. `structuredOutputs`: none leaves the
  // capability entry out; otherwise its `supported` value.
  static Json model(const std::string& id, const std::string& displayName,
                    const std::string& createdAt,
                    std::optional<Json> structuredOutputs = std::nullopt);

 private:
  Reply modelsPage(const Request& request) const;

  LoopbackServer http_;
  mutable std::mutex mutex_;
  Reply messageReply_;
  std::chrono::milliseconds replyDelay_{0};
  std::optional<size_t> stallAfter_;
  Streaming streaming_;
  std::function<Scripted(const Request&)> responder_;
  std::atomic<int> inFlight_ = 0;
  std::atomic<int> peakInFlight_ = 0;
  std::atomic<bool> stopping_ = false;
  std::optional<std::string> validKey_;
  std::vector<Json> models_;
  size_t pageSize_ = 1000;
  std::optional<Reply> modelsReply_;
  std::vector<Request> requests_;
};

}  // namespace kesto::fixtures
