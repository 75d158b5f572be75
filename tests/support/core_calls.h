#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_core.h"

namespace kesto::fixtures {

// How an operation answered: its result, or its error when `ok` is false.
struct OpAnswer {
  bool ok = false;
  Json value;
};

// Starts an operation on a started core as the page would, without waiting for it.
inline std::future<OpAnswer> beginOp(AppCore& core, const std::string& op,
                                     Json args = Json::object()) {
  auto answer = std::make_shared<std::promise<OpAnswer>>();
  std::future<OpAnswer> future = answer->get_future();
  core.invoke(op, std::move(args), Completion([answer](bool ok, Json value) {
                answer->set_value({ok, std::move(value)});
              }));
  return future;
}

inline OpAnswer runOp(AppCore& core, const std::string& op, Json args = Json::object()) {
  return beginOp(core, op, std::move(args)).get();
}

// An area's state as the page receives it, read on the app thread.
inline Json areaState(AppCore& core, const std::string& name) {
  return core.call([&core, name] { return core.state().area(name); });
}

// The messages of the toasts showing, of one type ("error", "info" ...) or of all.
inline std::vector<std::string> toastMessages(AppCore& core,
                                              const std::optional<std::string>& type = {}) {
  std::vector<std::string> texts;
  const Json toasts = areaState(core, "toast")["toasts"];
  for (const Json& toast : toasts) {
    if (!type || toast["type"] == *type) texts.push_back(toast["message"].get<std::string>());
  }
  return texts;
}

}  // namespace kesto::fixtures
