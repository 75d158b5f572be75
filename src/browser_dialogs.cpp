#include "src/browser_dialogs.h"

#include "common/ids.h"
#include "common/log.h"
#include "storage/owner_only_paths.h"

namespace kesto {
namespace {

Json filtersJson(const std::vector<FileFilter>& filters) {
  Json list = Json::array();
  for (const auto& f : filters) list.push_back({{"name", f.name}, {"extensions", f.extensions}});
  return list;
}

}  // namespace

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
  if (const size_t slash = base.find_last_of("/\\"); slash != std::string::npos) {
    base = base.substr(slash + 1);
  }
  std::string clean;
  for (unsigned char c : base) {
    if (c >= 0x20 && c != 0x7f) clean.push_back(static_cast<char>(c));
  }
  if (clean.size() > 200) clean.resize(200);
  // Do not cut a multi-byte character in half.
  while (!clean.empty() && (static_cast<unsigned char>(clean.back()) & 0xc0) == 0x80) {
    clean.pop_back();
  }
  if (!clean.empty() && (static_cast<unsigned char>(clean.back()) & 0xc0) == 0xc0) clean.pop_back();
  if (clean.empty() || clean == "." || clean == "..") return "file";
  return clean;
}

BrowserDialogs::BrowserDialogs(Executor& app, EventBus& events, AllowList& allowList,
                               std::filesystem::path dataDir)
    : app_(app), events_(events), allowList_(allowList), dataDir_(std::move(dataDir)) {}

void BrowserDialogs::ask(Json request, Resolver resolver) {
  const std::string id = randomUuid();
  request["id"] = id;
  {
    std::lock_guard lock(mutex_);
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
    waiting.swap(pending_);
  }
  for (const auto& [id, entry] : waiting) {
    const std::string kind = entry.first.value("kind", "");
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
          const auto rel = path.lexically_normal().lexically_relative(inbox);
          if (rel.empty() || *rel.begin() == ".." || !allowList_.allows(path.string())) {
            return false;
          }
          paths.push_back(path.lexically_normal().string());
        }
        if (!multiple && paths.size() > 1) paths.resize(1);
        app_.post([done, paths] { done(paths); });
        return true;
      });
}

void BrowserDialogs::save(std::string defaultName, std::vector<FileFilter> filters,
                          std::string title, std::function<void(std::optional<std::string>)> done) {
  const std::filesystem::path exports = dataDir_ / "exports";
  ask({{"kind", "save"},
       {"defaultName", defaultName},
       {"title", title},
       {"filters", filtersJson(filters)}},
      [this, exports, done](const Json& value) {
        if (value.is_null()) {
          app_.post([done] { done(std::nullopt); });
          return true;
        }
        if (!value.is_string()) return false;
        try {
          createOwnerOnlyDirectories(exports);
        } catch (const std::exception& e) {
          log::error("[Export] Could not create the exports folder:", e.what());
        }
        const std::string path = (exports / safeFileName(value.get<std::string>())).string();
        allowList_.addFile(path);
        app_.post([done, path] { done(path); });
        return true;
      });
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
  ask({{"kind", "message"}, {"message", text}}, [this, done](const Json&) {
    app_.post([done] { done(); });
    return true;
  });
}

}  // namespace kesto
