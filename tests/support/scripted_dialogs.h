#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/host.h"
#include "src/allow_list.h"

namespace kesto::fixtures {

// Dialogs that answer from a script the test sets and record what they were asked. Answers
// come at once on the asking thread unless `deliver` is set (to post them to the app thread,
// as the real dialogs answer). Picked and chosen paths join `allowList`, when set, as the real
// dialogs' do.
class ScriptedDialogs final : public Dialogs {
 public:
  enum class Kind { open, save, confirm, message };
  struct Asked {
    Kind kind = Kind::message;
    std::string text;   // the message, or the default name of a save
    std::string title;  // of a save
    std::vector<FileFilter> filters;
    bool multiple = false;  // of an open
  };

  ScriptedDialogs() = default;
  explicit ScriptedDialogs(AllowList& list) : allowList(&list) {}

  // The script: what open gives (empty: cancelled), what save gives (none: cancelled) and
  // confirm's answer.
  std::vector<std::string> picked;
  std::optional<std::string> savedAs;
  bool confirmed = true;
  // When set, these decide in place of the fields above.
  std::function<std::vector<std::string>(const Asked&)> chooseOpen;
  std::function<std::optional<std::string>(const Asked&)> chooseSave;
  std::function<bool(const Asked&)> chooseConfirm;

  AllowList* allowList = nullptr;
  std::function<void(std::function<void()>)> deliver;
  // A long run that asks without end turns this off.
  bool recording = true;

  void open(bool multiple, std::vector<FileFilter> filters,
            std::function<void(std::vector<std::string>)> done) override {
    const Asked asked = record({Kind::open, "", "", std::move(filters), multiple});
    std::vector<std::string> answer = chooseOpen ? chooseOpen(asked) : picked;
    for (const std::string& path : answer) allow(path);
    reply([done = std::move(done), answer = std::move(answer)] { done(answer); });
  }
  void save(std::string defaultName, std::vector<FileFilter> filters, std::string title,
            std::function<void(std::optional<std::string>)> done) override {
    const Asked asked =
        record({Kind::save, std::move(defaultName), std::move(title), std::move(filters), false});
    std::optional<std::string> answer = chooseSave ? chooseSave(asked) : savedAs;
    if (answer) allow(*answer);
    reply([done = std::move(done), answer = std::move(answer)] { done(answer); });
  }
  void confirm(std::string message, std::function<void(bool)> done) override {
    const Asked asked = record({Kind::confirm, std::move(message), "", {}, false});
    const bool answer = chooseConfirm ? chooseConfirm(asked) : confirmed;
    reply([done = std::move(done), answer] { done(answer); });
  }
  void message(std::string message, std::function<void()> done) override {
    record({Kind::message, std::move(message), "", {}, false});
    reply([done = std::move(done)] { done(); });
  }

  void saved(const std::string& path) override {
    std::lock_guard lock(mutex_);
    savedPaths_.push_back(path);
  }
  // The files reported written, in order.
  std::vector<std::string> savedPaths() const {
    std::lock_guard lock(mutex_);
    return savedPaths_;
  }

  std::vector<Asked> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  // The texts of every question of this kind, in order.
  std::vector<std::string> texts(Kind kind) const {
    std::vector<std::string> out;
    for (const Asked& a : asked()) {
      if (a.kind == kind) out.push_back(a.text);
    }
    return out;
  }
  // The latest question of this kind; throws when there was none.
  Asked last(Kind kind) const {
    const std::vector<Asked> all = asked();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (it->kind == kind) return *it;
    }
    throw std::logic_error("no dialog of that kind was asked");
  }

 private:
  Asked record(Asked asked) {
    if (recording) {
      std::lock_guard lock(mutex_);
      asked_.push_back(asked);
    }
    return asked;
  }
  void allow(const std::string& path) {
    if (allowList) allowList->addFile(path);
  }
  void reply(std::function<void()> task) {
    if (deliver) {
      deliver(std::move(task));
    } else {
      task();
    }
  }

  mutable std::mutex mutex_;
  std::vector<Asked> asked_;
  std::vector<std::string> savedPaths_;
};

}  // namespace kesto::fixtures
