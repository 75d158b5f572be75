/*
 * Finds a handler by name, runs it and sees to it that its caller gets one answer. Copies of a
 * Completion share one state, and the first answer takes its flag. When the last copy goes with
 * the flag still free, the destructor reports a failure. Exceptions from a handler go through the
 * same flag, so one thrown after an answer changes nothing.
 */
#include "app/operations.h"

#include <atomic>
#include <exception>

#include "common/error.h"

namespace kesto {

struct Completion::Shared {
  explicit Shared(Callback cb) : callback(std::move(cb)) {}
  ~Shared() {
    if (!answered.exchange(true) && callback) {
      callback(false, "The operation ended without an answer");
    }
  }
  void answer(bool ok, Json value) {
    // The exchange is atomic: of two threads answering at once, one gets through.
    if (answered.exchange(true)) return;
    if (callback) callback(ok, std::move(value));
  }
  Callback callback;
  std::atomic<bool> answered{false};
};

Completion::Completion(Callback callback)
    : shared_(std::make_shared<Shared>(std::move(callback))) {}

void Completion::ok(Json result) const {
  shared_->answer(true, std::move(result));
}

void Completion::fail(const std::string& text) const {
  shared_->answer(false, text);
}

void OperationRegistry::add(const std::string& name, OpHandler handler) {
  if (!handlers_.emplace(name, std::move(handler)).second) {
    throw Error("Operation registered twice: " + name);
  }
}

bool OperationRegistry::contains(const std::string& name) const {
  return handlers_.count(name) > 0;
}

std::vector<std::string> OperationRegistry::names() const {
  std::vector<std::string> out;
  out.reserve(handlers_.size());
  for (const auto& entry : handlers_) out.push_back(entry.first);
  return out;
}

void OperationRegistry::invoke(const std::string& name, const Json& args, Completion done) const {
  const auto it = handlers_.find(name);
  if (it == handlers_.end()) {
    done.fail("Unknown operation: " + name);
    return;
  }
  try {
    // Passes a copy, which keeps `done` usable in the catch blocks.
    it->second(args, done);
  } catch (const std::exception& e) {
    done.fail(e.what());
  } catch (...) {
    done.fail("Unknown error in " + name);
  }
}

}  // namespace kesto
