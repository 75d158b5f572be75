#include "src/bridge_server.h"

#include <httplib.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "app/app_core.h"
#include "common/error.h"
#include "common/ids.h"
#include "common/log.h"
#include "src/bridge_gate.h"
#include "src/browser_dialogs.h"
#include "src/embedded_files.h"

namespace kesto {
namespace {

constexpr size_t kMaxOpBody = 8 * 1024 * 1024;
constexpr size_t kMaxUpload = 512ull * 1024 * 1024;
constexpr auto kHeartbeat = std::chrono::seconds(15);

void sendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

void refuse(httplib::Response& res, int status, const std::string& text) {
  sendJson(res, status, {{"ok", false}, {"error", text}});
}

std::string gunzip(const EmbeddedFile& file) {
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) throw Error("inflateInit2 failed");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.gzipData));
  zs.avail_in = static_cast<uInt>(file.gzipSize);
  std::string out;
  char buf[65536];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&zs);
      throw Error("Embedded file is damaged: " + std::string(file.path));
    }
    out.append(buf, sizeof buf - zs.avail_out);
  } while (rc != Z_STREAM_END);
  inflateEnd(&zs);
  return out;
}

const EmbeddedFile* findEmbedded(const std::string& path) {
  const auto& files = embeddedFiles();
  auto it =
      std::lower_bound(files.begin(), files.end(), path,
                       [](const EmbeddedFile& f, const std::string& p) { return f.path < p; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

std::string sseFrame(const Event& e) {
  return "event: " + e.type + "\ndata: " + e.data.dump() + "\n\n";
}

}  // namespace

BridgeServer::BridgeServer(AppCore& core, AllowList& allowList, BrowserDialogs* dialogs)
    : core_(core),
      allowList_(allowList),
      dialogs_(dialogs),
      secrets_(makeBridgeSecrets()),
      server_(std::make_unique<httplib::Server>()) {}

BridgeServer::~BridgeServer() {
  stop();
}

void BridgeServer::openStatementFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  allowList_.addDropped(paths);
  auto reportFailure = [](const std::string& op) {
    return Completion([op](bool ok, Json value) {
      if (!ok) log::error("[Start] Opening files: " + op + " failed:", value.dump());
    });
  };
  core_.invoke("navigation/setActivePage", Json{{"page", "import"}},
               reportFailure("navigation/setActivePage"));
  core_.invoke("import/addStatementFiles", Json{{"paths", paths}},
               reportFailure("import/addStatementFiles"));
}

std::string BridgeServer::startUrl() const {
  // The fragment never reaches a server; the page takes the token from it and drops it.
  return "http://127.0.0.1:" + std::to_string(port_) + "/#token=" + secrets_.pageToken;
}

void BridgeServer::start(int port) {
  routes();
  server_->new_task_queue = [] { return new httplib::ThreadPool(24); };
  server_->set_payload_max_length(kMaxUpload);
  // Stopping waits for every idle kept-alive connection to time out, so a long timeout kept
  // the program running for half a minute after its window closed. Loopback connections are
  // cheap to open again.
  server_->set_keep_alive_timeout(1);
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw Error("Could not open a local port for the interface");
  } else {
    if (!server_->bind_to_port("127.0.0.1", port)) {
      throw Error("Could not listen on 127.0.0.1:" + std::to_string(port) +
                  " (is another program using it?)");
    }
    port_ = port;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

void BridgeServer::stop() {
  if (server_) server_->stop();
  core_.events().closeAll();
  if (thread_.joinable()) thread_.join();
}

void BridgeServer::routes() {
  httplib::Server& s = *server_;

  s.set_default_headers(
      {{"X-Content-Type-Options", "nosniff"}, {"Referrer-Policy", "no-referrer"}});

  // The gate: before any routing and before any body is read.
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const std::string host = req.get_header_value("Host");
    const std::string origin = req.get_header_value("Origin");
    const std::string authorization = req.get_header_value("Authorization");
    const auto refusal =
        gateRefusal({req.method, req.path, host, origin, authorization}, port_, secrets_);
    if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
    refuse(res, refusal->status, refusal->text);
    return httplib::Server::HandlerResponse::Handled;
  });

  s.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string text = "Internal error";
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          text = e.what();
        } catch (...) {
        }
        log::error("Bridge request failed:", text);
        refuse(res, 500, text);
      });

  s.Post("/api/op", [this](const httplib::Request& req, httplib::Response& res) {
    if (req.body.size() > kMaxOpBody) return refuse(res, 413, "Request too large");
    const Json body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return refuse(res, 400, "Malformed JSON");
    if (!body.contains("op") || !body["op"].is_string()) {
      return refuse(res, 400, "The request needs an \"op\" text");
    }
    const std::string op = body["op"].get<std::string>();
    Json args = body.contains("args") ? body["args"] : Json::object();
    if (args.is_null()) args = Json::object();
    if (!args.is_object()) return refuse(res, 400, "\"args\" must be an object");
    if (!core_.registry().contains(op)) return refuse(res, 404, "Unknown operation: " + op);

    auto answer = std::make_shared<std::promise<Json>>();
    auto future = answer->get_future();
    core_.invoke(op, std::move(args), Completion([answer](bool ok, Json value) {
                   answer->set_value(ok ? Json{{"ok", true}, {"result", std::move(value)}}
                                        : Json{{"ok", false}, {"error", std::move(value)}});
                 }));
    sendJson(res, 200, future.get());
  });

  s.Get("/api/state", [this](const httplib::Request&, httplib::Response& res) {
    sendJson(res, 200, core_.call([this] { return core_.state().all(); }));
  });
  s.Get(R"(/api/state/([A-Za-z]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string area = req.matches[1];
    const Json value = core_.call([this, area]() -> Json {
      if (!core_.state().hasArea(area)) return nullptr;
      return Json{{"value", core_.state().area(area)}};
    });
    if (value.is_null()) return refuse(res, 404, "Unknown state area: " + area);
    sendJson(res, 200, value["value"]);
  });

  s.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
    auto sub = core_.events().subscribe();
    // Dialogs still waiting are sent again to a page that (re)connects.
    std::vector<Json> replay = dialogs_ ? dialogs_->pending() : std::vector<Json>{};
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [sub, replay = std::move(replay), first = true](size_t, httplib::DataSink& sink) mutable {
          if (first) {
            first = false;
            std::string hello = ": connected\nretry: 1000\n\n";
            for (const Json& d : replay) hello += sseFrame({"dialog", d});
            return sink.write(hello.data(), hello.size());
          }
          if (sub->closed()) {
            sink.done();
            return true;
          }
          auto event = sub->next(kHeartbeat);
          const std::string frame = event ? sseFrame(*event) : std::string(": ping\n\n");
          if (!sink.is_writable()) return false;
          return sink.write(frame.data(), frame.size());
        });
  });

  s.Post(R"(/api/dialog/([0-9a-f-]{36}))",
         [this](const httplib::Request& req, httplib::Response& res) {
           if (!dialogs_) return refuse(res, 404, "No in-page dialogs in window mode");
           const Json body = Json::parse(req.body, nullptr, false);
           if (body.is_discarded() || !body.is_object()) return refuse(res, 400, "Malformed JSON");
           const Json value = body.contains("value") ? body["value"] : Json(nullptr);
           if (!dialogs_->answer(req.matches[1], value)) {
             return refuse(res, 404, "No such dialog, or an answer of the wrong kind");
           }
           sendJson(res, 200, {{"ok", true}});
         });

  // A second start of the program hands over the files it was asked to open. The gate lets
  // only the hand-over secret through here: the page's token cannot add files to the allow list.
  s.Post(std::string(kOpenFilesPath), [this](const httplib::Request& req, httplib::Response& res) {
    if (req.body.size() > kMaxOpBody) return refuse(res, 413, "Request too large");
    const Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("paths") || !body["paths"].is_array()) {
      return refuse(res, 400, "The request needs a \"paths\" list");
    }
    std::vector<std::string> paths;
    for (const Json& path : body["paths"]) {
      if (!path.is_string()) return refuse(res, 400, "Every path must be a text");
      paths.push_back(path.get<std::string>());
    }
    openStatementFiles(paths);
    if (HostWindow* window = core_.host().window) {
      try {
        window->present();
      } catch (const std::exception& e) {
        log::error("[Start] Could not bring the window forward:", e.what());
      }
    }
    sendJson(res, 200, {{"ok", true}});
  });

  s.Post("/api/files", [this](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) {
    if (!core_.host().browserMode) return refuse(res, 404, "Uploads are for browser mode only");
    const std::string name = safeFileName(percentDecode(req.get_header_value("X-File-Name")));
    const std::filesystem::path folder = core_.config().dataDir / "inbox" / randomUuid();
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    const std::filesystem::path path = folder / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    size_t total = 0;
    bool tooLarge = false;
    const bool readOk = reader([&](const char* data, size_t length) {
      total += length;
      if (total > kMaxUpload) {
        tooLarge = true;
        return false;
      }
      out.write(data, static_cast<std::streamsize>(length));
      return static_cast<bool>(out);
    });
    out.close();
    if (!readOk || tooLarge || !out) {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
      return refuse(res, tooLarge ? 413 : 400, tooLarge ? "File too large" : "Upload failed");
    }
    sendJson(res, 200, {{"path", path.string()}});
  });

  // Embedded front-end files.
  s.Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
    const std::string path = req.path == "/" ? "/index.html" : req.path;
    const EmbeddedFile* file = findEmbedded(path);
    if (!file) return refuse(res, 404, "Not found");
    if (path == "/index.html") res.set_header("Content-Security-Policy", kContentSecurityPolicy);
    // Hashed bundle names never change content; the document itself is always fetched anew.
    res.set_header("Cache-Control", path.rfind("/assets/", 0) == 0
                                        ? "private, max-age=31536000, immutable"
                                        : "no-cache");
    const std::string accept = req.get_header_value("Accept-Encoding");
    if (accept.find("gzip") != std::string::npos) {
      res.set_header("Content-Encoding", "gzip");
      // A content provider, because the server would compress a plain body a second time.
      res.set_content_provider(file->gzipSize, std::string(file->mimeType),
                               [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                 return sink.write(file->gzipData + offset, length);
                               });
    } else {
      res.set_content(gunzip(*file), std::string(file->mimeType));
    }
  });

  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) refuse(res, res.status, "Error " + std::to_string(res.status));
  });
}

}  // namespace kesto
