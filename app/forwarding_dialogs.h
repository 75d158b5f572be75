#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/host.h"

namespace kesto {

// Hands the core's dialog requests to the in-page dialogs, which need the core's executor and
// events and so can only be made once the core exists: the core gets this slot first.
struct ForwardingDialogs final : Dialogs {
  Dialogs* target = nullptr;
  void open(bool m, std::vector<FileFilter> f,
            std::function<void(std::vector<std::string>)> d) override {
    target->open(m, std::move(f), std::move(d));
  }
  void save(std::string n, std::vector<FileFilter> f, std::string t,
            std::function<void(std::optional<std::string>)> d) override {
    target->save(std::move(n), std::move(f), std::move(t), std::move(d));
  }
  void confirm(std::string m, std::function<void(bool)> d) override {
    target->confirm(std::move(m), std::move(d));
  }
  void message(std::string m, std::function<void()> d) override {
    target->message(std::move(m), std::move(d));
  }
  void saved(const std::string& path) override { target->saved(path); }
};

}  // namespace kesto
