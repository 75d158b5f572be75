#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/contract/record.h"
#include "common/error.h"
#include "common/json.h"

namespace kesto {

// The one answer of an operation: a result or an error text. Copies share the answer; only
// the first call counts. If every copy is dropped unanswered, the operation fails with a
// text instead of leaving its caller waiting.
class Completion {
 public:
  using Callback = std::function<void(bool ok, Json value)>;
  explicit Completion(Callback callback);
  void ok(Json result = nullptr) const;
  void fail(const std::string& text) const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// The typed answer of a declared operation that answers later.
template <class Result>
class Reply {
 public:
  explicit Reply(Completion done) : done_(std::move(done)) {}
  void ok(const Result& result = Result{}) const { done_.ok(contract::toJson(result)); }
  void fail(const std::string& text) const { done_.fail(text); }

 private:
  Completion done_;
};

using OpHandler = std::function<void(const Json& args, Completion done)>;

// Named operations "<area>/<operation>". Every subsystem registers its own; the bridge and
// the tests invoke them by name. Invoked on the app thread only.
class OperationRegistry {
 public:
  // A declared operation (app/contract/): its arguments are read strictly into `Op::Args`
  // (a bad one fails with the one wording of contract::badArgumentText) before the handler
  // runs. The handler takes the arguments (or nothing, when there are none) and either
  // returns `Op::Result` (void for Empty) or also takes a Reply<Op::Result> to answer later.
  template <class Op, class Handler>
  void on(Handler handler);
  // The operations registered through on(), in sorted order.
  std::vector<std::string> declaredNames() const { return {declared_.begin(), declared_.end()}; }

  bool contains(const std::string& name) const;
  // Every registered name, in sorted order.
  std::vector<std::string> names() const;
  // Runs the named operation. Throws nothing: failures reach `done`.
  void invoke(const std::string& name, const Json& args, Completion done) const;

 private:
  // Every operation comes in through on(): its name is declared, its arguments read strictly.
  void add(const std::string& name, OpHandler handler);

  std::map<std::string, OpHandler> handlers_;
  std::set<std::string> declared_;
};

template <class Op, class Handler>
void OperationRegistry::on(Handler handler) {
  using Args = typename Op::Args;
  using Result = typename Op::Result;
  const std::string name(Op::name);
  add(name, [handler = std::move(handler)](const Json& json, Completion done) {
    Args args;
    try {
      args = contract::fromJson<Args>(json);
    } catch (const contract::ArgumentError& e) {
      throw Error(contract::badArgumentText(Op::name, e));
    }
    constexpr bool noArgs = std::is_same_v<Args, contract::Empty>;
    if constexpr (std::is_invocable_v<Handler&, const Args&, Reply<Result>>) {
      handler(args, Reply<Result>(std::move(done)));
    } else if constexpr (noArgs && std::is_invocable_v<Handler&, Reply<Result>>) {
      handler(Reply<Result>(std::move(done)));
    } else {
      const auto call = [&] {
        if constexpr (noArgs && std::is_invocable_v<Handler&>) {
          return handler();
        } else {
          return handler(args);
        }
      };
      if constexpr (std::is_void_v<decltype(call())>) {
        static_assert(std::is_same_v<Result, contract::Empty>, "the handler returns nothing");
        call();
        done.ok(nullptr);
      } else {
        done.ok(contract::toJson<Result>(call()));
      }
    }
  });
  declared_.insert(name);
}

}  // namespace kesto
