/*
 * Each dialog becomes a JSON request that is kept in a map under a random id and published as an
 * event, and its resolver checks the answer's shape before posting the caller's callback to the
 * executor. A save answer goes further: the path built for it is first held as named, moves to
 * offered under a ticket once the file is written, and leaves when the ticket is taken or its
 * timer fires. The waiting requests and the shelf of files have separate mutexes, since answers,
 * timers and downloads may come from different threads. The text helpers in between prepare links,
 * headers and file names.
 */
#include "src/browser_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "common/ids.h"
#include "common/log.h"
#include "storage/owner_only_paths.h"

namespace kesto {
namespace {

// Starting from an explicit array makes an empty filter list come out as [] and not as null.
Json filtersJson(const std::vector<FileFilter>& filters) {
  Json list = Json::array();
  for (const auto& f : filters) list.push_back({{"name", f.name}, {"extensions", f.extensions}});
  return list;
}

// The error code form does not throw, so destructors can call this. A folder that does not exist
// is no error and logs nothing.
void removeFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (ec) log::error("[Download] Could not remove " + folder.string() + ":", ec.message());
}

}  // namespace

std::string downloadLink(const std::string& ticket) {
  return "/api/download/" + ticket;
}

bool isDownloadTicket(std::string_view ticket) {
  return ticket.size() == 64 && std::all_of(ticket.begin(), ticket.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Builds both forms in one pass over the bytes. For the UTF-8 name "a;é.csv" the plain form is
// "a___.csv", as é is two bytes and each becomes an underscore, and the encoded form is
// "a%3B%C3%A9.csv".
std::string attachmentDisposition(const std::string& fileName) {
  std::string plain;
  std::string encoded;
  // Unsigned bytes matter here: a negative char would be sign-extended and print as more than two
  // hex digits.
  for (unsigned char c : fileName) {
    const bool safe = c > 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '%' && c != ';';
    plain.push_back(safe || c == ' ' ? static_cast<char>(c) : '_');
    const bool attrChar =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (attrChar) {
      encoded.push_back(static_cast<char>(c));
    } else {
      // Holds a percent sign, two digits and the terminating zero.
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      encoded += escape;
    }
  }
  return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

// A percent sign without two hex digits after it is copied as it stands, so "100%" stays the same.
// Decoded output is not scanned again: "%2541" gives "%41", not "A".
std::string percentDecode(const std::string& text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string safeFileName(const std::string& name) {
  std::string base = name;
  // Both separators count on every platform, so "C:\docs\a.pdf" and "docs/a.pdf" both give
  // "a.pdf".
  if (const size_t slash = base.find_last_of("/\\"); slash != std::string::npos) {
    base = base.substr(slash + 1);
  }
  std::string clean;
  for (unsigned char c : base) {
    // Bytes from 0x80 up pass, which keeps UTF-8 characters together.
    if (c >= 0x20 && c != 0x7f) clean.push_back(static_cast<char>(c));
  }
  if (clean.size() > 200) clean.resize(200);
  // Do not cut a multi-byte character in half.
  while (!clean.empty() && (static_cast<unsigned char>(clean.back()) & 0xc0) == 0x80) {
    clean.pop_back();
  }
  if (!clean.empty() && (static_cast<unsigned char>(clean.back()) & 0xc0) == 0xc0) clean.pop_back();
  // A name ending in a slash arrives here empty, and the two dot names would mean the folder
  // itself or its parent.
  if (clean.empty() || clean == "." || clean == "..") return "file";
  return clean;
}

BrowserDialogs::BrowserDialogs(Executor& app, EventBus& events, AllowList& allowList,
                               std::filesystem::path dataDir,
                               std::chrono::milliseconds downloadLifetime)
    : app_(app),
      events_(events),
      allowList_(allowList),
      dataDir_(std::move(dataDir)),
      downloads_(dataDir_ / "downloads"),
      downloadLifetime_(downloadLifetime) {
  removeFolder(downloads_);
}

BrowserDialogs::~BrowserDialogs() {
  {
    std::lock_guard lock(shelf_->mutex);
    // Cancelling and clearing happen under one lock, so an expiry that is already running finds no
    // entry afterwards and returns.
    for (const auto& [ticket, offered] : shelf_->offered) app_.cancel(offered.expiry);
    shelf_->offered.clear();
    shelf_->named.clear();
  }
  removeFolder(downloads_);
}

void BrowserDialogs::ask(Json request, Resolver resolver) {
  const std::string id = randomUuid();
  request["id"] = id;
  {
    std::lock_guard lock(mutex_);
    // The request is stored before it is published, so an answer that comes back at once finds its
    // id. The stored copy carries the id too, because pending() hands it out again.
    pending_[id] = {request, std::move(resolver)};
  }
  events_.publish("dialog", std::move(request));
}

bool BrowserDialogs::answer(const std::string& id, const Json& value) {
  Resolver resolver;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return false;
    // The resolver is copied out so that it runs without the mutex held; it calls into the
    // executor and, for a save, takes the shelf's mutex.
    resolver = it->second.second;
  }
  if (!resolver(value)) return false;
  std::lock_guard lock(mutex_);
  return pending_.erase(id) > 0;
}

std::vector<Json> BrowserDialogs::pending() const {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  for (const auto& [id, entry] : pending_) out.push_back(entry.first);
  return out;
}

void BrowserDialogs::cancelAll() {
  std::map<std::string, std::pair<Json, Resolver>> waiting;
  {
    std::lock_guard lock(mutex_);
    // Swapping the map out empties it in one step and lets the resolvers run without the lock.
    waiting.swap(pending_);
  }
  for (const auto& [id, entry] : waiting) {
    const std::string kind = entry.first.value("kind", "");
    // Each kind needs a value its own resolver accepts: an empty array, false, or null, which a
    // save reads as no file and a message ignores.
    const Json none = kind == "open"      ? Json::array()
                      : kind == "confirm" ? Json(false)
                                          : Json(nullptr);
    entry.second(none);
  }
}

void BrowserDialogs::open(bool multiple, std::vector<FileFilter> filters,
                          std::function<void(std::vector<std::string>)> done) {
  const std::filesystem::path inbox = dataDir_ / "inbox";
  ask({{"kind", "open"}, {"multiple", multiple}, {"filters", filtersJson(filters)}},
      [this, inbox, multiple, done](const Json& value) {
        if (!value.is_array()) return false;
        std::vector<std::string> paths;
        for (const Json& p : value) {
          if (!p.is_string()) return false;
          const std::filesystem::path path = std::filesystem::path(p.get<std::string>());
          // The comparison is made on the path's text after dots are resolved: "inbox/../x.pdf"
          // becomes "../x.pdf" relative to the inbox and is refused, even before the allow list is
          // asked.
          const auto rel = path.lexically_normal().lexically_relative(inbox);
          if (rel.empty() || *rel.begin() == ".." || !allowList_.allows(path.string())) {
            return false;
          }
          paths.push_back(path.lexically_normal().string());
        }
        // Surplus paths are dropped only after all were checked, so one bad path refuses the whole
        // answer even in a single-file dialog.
        if (!multiple && paths.size() > 1) paths.resize(1);
        app_.post([done, paths] { done(paths); });
        return true;
      });
}

void BrowserDialogs::save(std::string defaultName, std::vector<FileFilter> filters,
                          std::string title, std::function<void(std::optional<std::string>)> done) {
  ask({{"kind", "save"},
       {"defaultName", defaultName},
       {"title", title},
       {"filters", filtersJson(filters)}},
      [this, done](const Json& value) {
        if (value.is_null()) {
          app_.post([done] { done(std::nullopt); });
          return true;
        }
        if (!value.is_string()) return false;
        // A folder of its own, so that two downloads of one name never meet.
        const std::string fileName = safeFileName(value.get<std::string>());
        const std::filesystem::path folder = downloads_ / randomHex(16);
        try {
          createOwnerOnlyDirectories(folder);
        } catch (const std::exception& e) {
          log::error("[Download] Could not create the downloads folder:", e.what());
        }
        const std::string path = (folder / fileName).string();
        allowList_.addFile(path);
        {
          std::lock_guard lock(shelf_->mutex);
          // The key is the exact string passed to the callback, and saved() finds the entry only
          // by that same string.
          shelf_->named[path] = Download{path, fileName};
        }
        app_.post([done, path] { done(path); });
        return true;
      });
}

void BrowserDialogs::saved(const std::string& path) {
  const std::string ticket = randomHex(32);
  std::string fileName;
  {
    std::lock_guard lock(shelf_->mutex);
    auto it = shelf_->named.find(path);
    if (it == shelf_->named.end()) return;
    fileName = it->second.fileName;
    Offered& offered = shelf_->offered[ticket];
    offered.download = std::move(it->second);
    shelf_->named.erase(it);
    // The timer is set while the lock is held, so neither expire() nor takeDownload() can see the
    // entry before its timer id is stored. The weak pointer lets the timer outlive this object
    // without keeping the shelf alive.
    offered.expiry =
        app_.postDelayed(downloadLifetime_, [weak = std::weak_ptr<Shelf>(shelf_), ticket] {
          if (const auto shelf = weak.lock()) expire(shelf, ticket);
        });
  }
  events_.publish("download", {{"url", downloadLink(ticket)}, {"fileName", fileName}});
}

// Static, and working only on the shelf it is given, so it never touches the dialogs object. If
// the ticket was taken first, the lookup fails and the file is left to whoever took it.
void BrowserDialogs::expire(const std::shared_ptr<Shelf>& shelf, const std::string& ticket) {
  std::optional<Download> gone;
  {
    std::lock_guard lock(shelf->mutex);
    auto it = shelf->offered.find(ticket);
    if (it == shelf->offered.end()) return;
    gone = std::move(it->second.download);
    shelf->offered.erase(it);
  }
  log::line("[Download] A download was not taken in time and is removed");
  removeDownload(*gone);
}

std::optional<BrowserDialogs::Download> BrowserDialogs::takeDownload(const std::string& ticket) {
  std::lock_guard lock(shelf_->mutex);
  auto it = shelf_->offered.find(ticket);
  if (it == shelf_->offered.end()) return std::nullopt;
  Download download = std::move(it->second.download);
  // A timer that has already started waits for this lock and then finds the ticket gone.
  app_.cancel(it->second.expiry);
  shelf_->offered.erase(it);
  return download;
}

void BrowserDialogs::removeDownload(const Download& download) {
  // Removing the parent is right only because save() gives every file a folder of its own; a path
  // from elsewhere would lose its whole directory.
  removeFolder(download.path.parent_path());
}

void BrowserDialogs::confirm(std::string text, std::function<void(bool)> done) {
  ask({{"kind", "confirm"}, {"message", text}}, [this, done](const Json& value) {
    if (!value.is_boolean()) return false;
    const bool yes = value.get<bool>();
    app_.post([done, yes] { done(yes); });
    return true;
  });
}

void BrowserDialogs::message(std::string text, std::function<void()> done) {
  // The answer's value is ignored, so any answer dismisses the message.
  ask({{"kind", "message"}, {"message", text}}, [this, done](const Json&) {
    app_.post([done] { done(); });
    return true;
  });
}

}  // namespace kesto
