#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

using OpHandler = std::function<void(const Json& args, Completion done)>;
using SyncOpHandler = std::function<Json(const Json& args)>;

// Named operations "<area>/<operation>". Every subsystem registers its own; the bridge and
// the tests invoke them by name. Invoked on the app thread only.
class OperationRegistry {
 public:
  // An operation that answers later (it may hand work to a worker first).
  void add(const std::string& name, OpHandler handler);
  // An operation that answers at once; a thrown error becomes its failure text.
  void addSync(const std::string& name, SyncOpHandler handler);
  bool contains(const std::string& name) const;
  // Every registered name, in sorted order.
  std::vector<std::string> names() const;
  // Runs the named operation. Throws nothing: failures reach `done`.
  void invoke(const std::string& name, const Json& args, Completion done) const;

 private:
  std::map<std::string, OpHandler> handlers_;
};

// Reads a field of an operation's arguments, failing with a clear text when it is missing
// or has the wrong type.
std::string argString(const Json& args, const char* field);
bool argBool(const Json& args, const char* field);

}  // namespace kesto
