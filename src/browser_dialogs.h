#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "app/events.h"
#include "common/executor.h"
#include "app/host.h"
#include "src/allow_list.h"

namespace kesto {

// Dialogs drawn by the page itself (browser mode): each request goes out as a "dialog" event
// and waits for the page's answer through POST /api/dialog/<id>.
//
// The page cannot name arbitrary files: an "open" answer may only list files the page
// uploaded into the data directory's inbox, and a "save" answer is a file name that is
// placed in the data directory's "exports" folder.
class BrowserDialogs final : public Dialogs {
 public:
  BrowserDialogs(Executor& app, EventBus& events, AllowList& allowList,
                 std::filesystem::path dataDir);

  void open(bool multiple, std::vector<FileFilter> filters,
            std::function<void(std::vector<std::string>)> done) override;
  void save(std::string defaultName, std::vector<FileFilter> filters, std::string title,
            std::function<void(std::optional<std::string>)> done) override;
  void confirm(std::string message, std::function<void(bool)> done) override;
  void message(std::string message, std::function<void()> done) override;

  // The page's answer; from any thread. Returns false for an unknown id or an answer of the
  // wrong shape (the request then stays open).
  bool answer(const std::string& id, const Json& value);
  // Requests still waiting for an answer, re-sent to a page that (re)connects.
  std::vector<Json> pending() const;
  // Answers every waiting request as if the user had cancelled it (shutdown): open picks
  // nothing, save chooses no file, confirm says no, a message is dismissed.
  void cancelAll();

 private:
  using Resolver = std::function<bool(const Json&)>;  // false: answer of the wrong shape
  void ask(Json request, Resolver resolver);
  Executor& app_;
  EventBus& events_;
  AllowList& allowList_;
  std::filesystem::path dataDir_;
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<Json, Resolver>> pending_;
};

// A file name the page sent, made safe to use inside a folder of ours: the last path
// component, control characters removed, at most 200 bytes; "file" when nothing is left.
std::string safeFileName(const std::string& name);

// Decodes %XX escapes (header values carry only Latin-1, so the page escapes file names).
std::string percentDecode(const std::string& text);

}  // namespace kesto
