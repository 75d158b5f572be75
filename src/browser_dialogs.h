#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/events.h"
#include "app/host.h"
#include "common/executor.h"
#include "src/allow_list.h"

namespace kesto {

// Dialogs drawn by the page itself (browser mode): each request goes out as a "dialog" event
// and waits for the page's answer through POST /api/dialog/<id>.
//
// The page cannot name arbitrary files: an "open" answer may only list files the page
// uploaded into the data directory's inbox, and a "save" answer is only a file name. The file
// saved under it is written into a folder of its own below the data directory's "downloads"
// folder and, once written, offered to the page as a one-time download (a "download" event
// with the link and the name); it is removed when the download is taken or expires.
class BrowserDialogs final : public Dialogs {
 public:
  // How long a written file waits for the page to take it.
  static constexpr std::chrono::seconds kDownloadLifetime{120};

  struct Download {
    std::filesystem::path path;
    std::string fileName;
  };

  // Removes what an earlier run left in the downloads folder.
  BrowserDialogs(Executor& app, EventBus& events, AllowList& allowList,
                 std::filesystem::path dataDir,
                 std::chrono::milliseconds downloadLifetime = kDownloadLifetime);
  // Cancels the expiry timers and removes every file not taken.
  ~BrowserDialogs() override;
  BrowserDialogs(const BrowserDialogs&) = delete;
  BrowserDialogs& operator=(const BrowserDialogs&) = delete;

  void open(bool multiple, std::vector<FileFilter> filters,
            std::function<void(std::vector<std::string>)> done) override;
  void save(std::string defaultName, std::vector<FileFilter> filters, std::string title,
            std::function<void(std::optional<std::string>)> done) override;
  void confirm(std::string message, std::function<void(bool)> done) override;
  void message(std::string message, std::function<void()> done) override;
  // A file a "save" answer named is written: it becomes a download. Any other path is not ours
  // to offer and is ignored.
  void saved(const std::string& path) override;

  // The download of a link's ticket, once: the entry is gone afterwards, and an unknown or
  // expired ticket gives none. The caller serves the file and then removes its folder
  // (`removeDownload`). From any thread.
  std::optional<Download> takeDownload(const std::string& ticket);
  static void removeDownload(const Download& download);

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

  struct Offered {
    Download download;
    TimerId expiry = 0;
  };
  // The files named and offered. Shared with the expiry timers, which may still run while
  // these dialogs go away.
  struct Shelf {
    std::mutex mutex;
    std::map<std::string, Download> named;   // by path: named by a "save", not written yet
    std::map<std::string, Offered> offered;  // by ticket: written, waiting for the page
  };
  static void expire(const std::shared_ptr<Shelf>& shelf, const std::string& ticket);

  Executor& app_;
  EventBus& events_;
  AllowList& allowList_;
  std::filesystem::path dataDir_;
  std::filesystem::path downloads_;
  std::chrono::milliseconds downloadLifetime_;
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<Json, Resolver>> pending_;
  std::shared_ptr<Shelf> shelf_ = std::make_shared<Shelf>();
};

// The link a download's ticket is served at.
std::string downloadLink(const std::string& ticket);
// Whether a text can be a download ticket (64 lower-case hex digits).
bool isDownloadTicket(std::string_view ticket);
// The Content-Disposition of a download: an attachment named with a plain ASCII fallback and
// the exact name in UTF-8 (RFC 6266 and 8187).
std::string attachmentDisposition(const std::string& fileName);

// A file name the page sent, made safe to use inside a folder of ours: the last path
// component, control characters removed, at most 200 bytes; "file" when nothing is left.
std::string safeFileName(const std::string& name);

// Decodes %XX escapes (header values carry only Latin-1, so the page escapes file names).
std::string percentDecode(const std::string& text);

}  // namespace kesto
