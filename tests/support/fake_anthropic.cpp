/*
 * Serves a scripted Messages API over loopback HTTP. The constructor registers the routes and then
 * starts the server; from then on handlers run on its threads while a test changes the script
 * through the setters. mutex_ guards the script and the request log, while the counters of open
 * exchanges and the stop flag are atomics. A message request is logged, counted as open, checked
 * for its key, given a reply, delayed, and then sent as server-sent events, as one body, or as a
 * body that stalls.
 */
#include "tests/support/fake_anthropic.h"

#include <httplib.h>

#include <strings.h>
#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace kesto::fixtures {
namespace {

Json message(Json content, const std::optional<std::string>& stopReason) {
  Json body = {{"id", "msg_fake"}, {"type", "message"},  {"role", "assistant"},
               {"model", "fake"},  {"content", content}, {"usage", {{"output_tokens", 1}}}};
  if (stopReason) body["stop_reason"] = *stopReason;
  return body;
}

}  // namespace

std::optional<std::string> FakeAnthropic::Request::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return std::nullopt;
}

std::optional<std::string> FakeAnthropic::Request::query(const std::string& name) const {
  for (const auto& [key, value] : params) {
    if (key == name) return value;
  }
  return std::nullopt;
}

FakeAnthropic::FakeAnthropic() : messageReply_(text("ok")) {
  httplib::Server& server = http_.routes();
  // Copies the fields out of httplib's request, since the log outlives the exchange, and returns a
  // copy the handler can read without the lock. The lock ends with this call, so a handler may
  // take mutex_ afterwards.
  const auto record = [this](const httplib::Request& req) {
    Request r{req.method, req.path, req.target, {}, {}, req.body};
    for (const auto& [name, value] : req.headers) r.headers.emplace_back(name, value);
    for (const auto& [name, value] : req.params) r.params.emplace_back(name, value);
    std::lock_guard lock(mutex_);
    requests_.push_back(r);
    return r;
  };
  const auto send = [](httplib::Response& res, const Reply& reply) {
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType);
  };
  server.Post("/v1/messages", [=, this](const httplib::Request& req, httplib::Response& res) {
    const Request r = record(req);
    // Open until its last event is written (the client may start its next call once it has
    // read it) or the last holder (this handler or the stream's provider) lets go.
    const int open = ++inFlight_;
    // Raises the peak without losing a higher one from another thread, as a failed exchange
    // reloads peak. With open 3 and peak 2 it stores 3; if another thread stored 4 first, the loop
    // ends.
    for (int peak = peakInFlight_;
         open > peak && !peakInFlight_.compare_exchange_weak(peak, open);) {
    }
    // Shared by both ways of closing, so that an exchange lowers inFlight_ once even when both
    // happen.
    const auto isOpen = std::make_shared<std::atomic<bool>>(true);
    const auto close = [this, isOpen] {
      if (isOpen->exchange(false)) --inFlight_;
    };
    // A shared_ptr to null still runs its deleter when the last copy goes, so the early returns
    // need no close() of their own.
    const std::shared_ptr<void> exchange(nullptr, [close](void*) { close(); });
    std::unique_lock lock(mutex_);
    if (validKey_ && r.header("x-api-key") != validKey_) {
      send(res, apiError(401, "invalid x-api-key"));
      return;
    }
    Reply reply = messageReply_;
    const auto delay = replyDelay_;
    const auto stallAfter = stallAfter_;
    auto streaming = streaming_;
    const auto responder = responder_;
    // The responder and the delay run on copies without the lock, so requests can overlap and a
    // responder may call the setters or requests() without locking mutex_ twice.
    lock.unlock();
    if (responder) {
      Scripted scripted = responder(r);
      reply = std::move(scripted.reply);
      if (scripted.streaming) streaming = *scripted.streaming;
    }
    std::this_thread::sleep_for(delay);
    // Parsed without exceptions: a malformed body is no object and gets the unstreamed reply. So
    // does a reply whose status is not 200, even when a stream was asked for.
    const Json body = Json::parse(r.body, nullptr, false);
    if (reply.status == 200 && body.is_object() && body.value("stream", false)) {
      auto events = std::make_shared<std::vector<std::string>>(streamEvents(reply, streaming));
      res.status = 200;
      res.set_chunked_content_provider(
          "text/event-stream",
          [this, events, streaming, exchange, close](size_t, httplib::DataSink& sink) {
            for (std::size_t i = 0; i < events->size() && !stopping_; ++i) {
              if (i != 0) std::this_thread::sleep_for(streaming.delay);
              if (i + 1 == events->size()) close();
              if (!sink.write((*events)[i].data(), (*events)[i].size())) return false;
            }
            sink.done();
            return true;
          });
      return;
    }
    if (!stallAfter) {
      send(res, reply);
      return;
    }
    res.status = reply.status;
    // Announces the full length but stops early. With a body of 100 bytes and stallAfter 40, the
    // call at offset 0 writes 40 bytes; the call at offset 40 waits for the fake to stop and
    // returns false, which breaks the reply off. A stallAfter at or above the length lets the
    // whole body out.
    res.set_content_provider(
        reply.body.size(), reply.contentType,
        [this, reply, stallAfter](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset < *stallAfter) {
            return sink.write(reply.body.data() + offset,
                              std::min(*stallAfter, reply.body.size()) - offset);
          }
          while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          return false;
        });
  });
  server.Get("/v1/models", [=, this](const httplib::Request& req, httplib::Response& res) {
    const Request r = record(req);
    // Taken after record, which locks the same non-recursive mutex, and held through modelsPage,
    // which reads models_ and pageSize_ without locking.
    std::lock_guard lock(mutex_);
    send(res, modelsReply_ ? *modelsReply_ : modelsPage(r));
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status == 404) res.set_content(R"({"type":"error"})", "application/json");
  });
  http_.start("fake Messages API");
}

// http_ is declared first and so destroyed last; without this stop it could still be serving while
// the mutex and script its handlers use are gone.
FakeAnthropic::~FakeAnthropic() {
  stop();
}

// The caller must hold mutex_. A page starts just after the model named by after_id: with five
// models and pageSize_ 2, the id of the second gives first 2, last 4 and has_more true, while the
// id of the fifth gives an empty page with null ids.
FakeAnthropic::Reply FakeAnthropic::modelsPage(const Request& request) const {
  size_t first = 0;
  if (const auto after = request.query("after_id")) {
    const auto it = std::find_if(models_.begin(), models_.end(),
                                 [&](const Json& m) { return m["id"] == *after; });
    if (it == models_.end()) return apiError(400, "unknown after_id");
    first = static_cast<size_t>(it - models_.begin()) + 1;
  }
  const size_t last = std::min(models_.size(), first + pageSize_);
  Json data = Json::array();
  for (size_t i = first; i < last; ++i) data.push_back(models_[i]);
  const Json page = {{"data", data},
                     {"has_more", last < models_.size()},
                     {"first_id", data.empty() ? Json(nullptr) : data.front()["id"]},
                     {"last_id", data.empty() ? Json(nullptr) : data.back()["id"]}};
  return {200, page.dump()};
}

void FakeAnthropic::setMessageReply(Reply reply) {
  std::lock_guard lock(mutex_);
  messageReply_ = std::move(reply);
}

void FakeAnthropic::setMessagePacing(std::chrono::milliseconds delay,
                                     std::optional<size_t> stallAfter) {
  std::lock_guard lock(mutex_);
  replyDelay_ = delay;
  stallAfter_ = stallAfter;
}

void FakeAnthropic::setStreaming(Streaming streaming) {
  std::lock_guard lock(mutex_);
  streaming_ = streaming;
}

// Derives the events from the unstreamed body, so one scripted reply serves both kinds of request.
// A body that is not a JSON object yields just message_start, a message_delta with a null
// stop_reason, and message_stop.
std::vector<std::string> FakeAnthropic::streamEvents(const Reply& reply,
                                                     const Streaming& streaming) {
  // dump() without an indent gives one line and escapes line breaks inside strings, so a single
  // data line holds the event and the blank line ends it.
  const auto event = [](const Json& data) {
    return "event: " + data["type"].get<std::string>() + "\ndata: " + data.dump() + "\n\n";
  };
  std::vector<std::string> events;
  const Json message = Json::parse(reply.body, nullptr, false);
  events.push_back(
      event({{"type", "message_start"},
             {"message", {{"id", "msg_fake"}, {"type", "message"}, {"content", Json::array()}}}}));
  std::size_t deltas = 0;
  const Json content =
      message.is_object() && message.contains("content") && message["content"].is_array()
          ? message["content"]
          : Json::array();
  for (std::size_t index = 0; index < content.size(); ++index) {
    Json block = content[index];
    const bool text = block.value("type", "") == "text";
    const std::string whole = text ? block.value("text", "") : "";
    // A text block opens empty and its text follows in deltas. Other blocks, such as thinking, go
    // whole into content_block_start and get no deltas, because whole is empty for them.
    if (text) block["text"] = "";
    events.push_back(
        event({{"type", "content_block_start"}, {"index", index}, {"content_block", block}}));
    if (index == 0) events.push_back(event({{"type", "ping"}}));
    // chunkCharacters must be above zero, or the loop would not advance. With 16, a text of 40
    // bytes gives deltas of 16, 16 and 8.
    for (std::size_t at = 0; at < whole.size(); at += streaming.chunkCharacters) {
      // deltas counts across blocks. With cutAfterDeltas 2, that text ends before its third delta
      // and its block stays open, with no content_block_stop after it.
      if (streaming.cutAfterDeltas && deltas == *streaming.cutAfterDeltas) return events;
      events.push_back(event(
          {{"type", "content_block_delta"},
           {"index", index},
           {"delta",
            {{"type", "text_delta"}, {"text", whole.substr(at, streaming.chunkCharacters)}}}}));
      ++deltas;
    }
    events.push_back(event({{"type", "content_block_stop"}, {"index", index}}));
  }
  const Json stop = message.is_object() && message.contains("stop_reason") ? message["stop_reason"]
                                                                           : Json(nullptr);
  events.push_back(event({{"type", "message_delta"},
                          {"delta", {{"stop_reason", stop}}},
                          {"usage", {{"output_tokens", deltas}}}}));
  events.push_back(event({{"type", "message_stop"}}));
  return events;
}

void FakeAnthropic::setResponder(std::function<Scripted(const Request&)> responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void FakeAnthropic::setValidKey(std::string key) {
  std::lock_guard lock(mutex_);
  validKey_ = std::move(key);
}

// Drops a reply set by setModelsReply, so the setter called last decides what GET /v1/models
// answers.
void FakeAnthropic::setModels(std::vector<Json> models, size_t pageSize) {
  std::lock_guard lock(mutex_);
  models_ = std::move(models);
  pageSize_ = pageSize;
  modelsReply_.reset();
}

void FakeAnthropic::setModelsReply(Reply reply) {
  std::lock_guard lock(mutex_);
  modelsReply_ = std::move(reply);
}

std::vector<FakeAnthropic::Request> FakeAnthropic::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t FakeAnthropic::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void FakeAnthropic::stop() {
  stopping_ = true;  // releases a reply held back by `setMessagePacing`
  http_.stop();
}

FakeAnthropic::Reply FakeAnthropic::text(const std::string& text, const std::string& stopReason) {
  return {200, message(Json::array({{{"type", "text"}, {"text", text}}}), stopReason).dump()};
}

FakeAnthropic::Reply FakeAnthropic::thinkingThenText(const std::string& text) {
  const Json content =
      Json::array({{{"type", "thinking"}, {"thinking", "Let me see."}, {"signature", "sig"}},
                   {{"type", "text"}, {"text", text}}});
  return {200, message(content, "end_turn").dump()};
}

FakeAnthropic::Reply FakeAnthropic::thinkingOnly() {
  const Json content =
      Json::array({{{"type", "thinking"}, {"thinking", "Still thinking."}, {"signature", "sig"}}});
  return {200, message(content, "max_tokens").dump()};
}

FakeAnthropic::Reply FakeAnthropic::emptyContent() {
  return {200, message(Json::array(), "end_turn").dump()};
}

FakeAnthropic::Reply FakeAnthropic::withoutStopReason(const std::string& text) {
  return {200, message(Json::array({{{"type", "text"}, {"text", text}}}), std::nullopt).dump()};
}

FakeAnthropic::Reply FakeAnthropic::apiError(int status, const std::string& message) {
  const char* type = status == 401 ? "authentication_error" : "invalid_request_error";
  const Json body = {{"type", "error"}, {"error", {{"type", type}, {"message", message}}}};
  return {status, body.dump()};
}

FakeAnthropic::Reply FakeAnthropic::plain(int status, const std::string& body) {
  return {status, body, "text/plain"};
}

// The supported value may be any JSON, so a test can list null or a string there as well as true
// or false.
Json FakeAnthropic::model(const std::string& id, const std::string& displayName,
                          const std::string& createdAt, std::optional<Json> structuredOutputs) {
  Json m = {
      {"type", "model"}, {"id", id}, {"display_name", displayName}, {"created_at", createdAt}};
  if (structuredOutputs) {
    m["capabilities"] = {{"structured_outputs", {{"supported", *structuredOutputs}}},
                         {"thinking", {{"supported", true}}}};
  }
  return m;
}

}  // namespace kesto::fixtures
