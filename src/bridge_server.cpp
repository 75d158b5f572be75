#include "src/bridge_server.h"

#include <libsoup/soup.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <string_view>

#include "app/app_core.h"
#include "common/error.h"
#include "common/ids.h"
#include "common/json_parse.h"
#include "common/log.h"
#include "src/bridge_gate.h"
#include "src/browser_dialogs.h"
#include "src/embedded_files.h"
#include "src/main_context_thread.h"

namespace kesto {
namespace {

constexpr size_t kMaxJsonBody = 8 * 1024 * 1024;
constexpr size_t kMaxUpload = 512ull * 1024 * 1024;
constexpr auto kShutdownFlush = std::chrono::milliseconds(500);
constexpr const char* kClosingText = "Cancelled: Kesto is closing";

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

std::string header(SoupServerMessage* msg, const char* name) {
  const char* value =
      soup_message_headers_get_one(soup_server_message_get_request_headers(msg), name);
  return value ? value : "";
}

void setHeader(SoupServerMessage* msg, const char* name, const std::string& value) {
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), name, value.c_str());
}

void sendJson(SoupServerMessage* msg, int status, const Json& body) {
  const std::string text = toJsonText(body);
  soup_server_message_set_status(msg, static_cast<guint>(status), nullptr);
  setHeader(msg, "Cache-Control", "no-store");
  soup_server_message_set_response(msg, "application/json; charset=utf-8", SOUP_MEMORY_COPY,
                                   text.data(), text.size());
}

void refuse(SoupServerMessage* msg, int status, const std::string& text) {
  sendJson(msg, status, {{"ok", false}, {"error", text}});
}

// Ends a connection at once: what it still sends is never read.
void cutConnection(SoupServerMessage* msg) {
  if (GSocket* socket = soup_server_message_get_socket(msg)) {
    g_socket_shutdown(socket, TRUE, TRUE, nullptr);
  }
}

// A file the page uploads, written while it arrives; removed unless it was completed.
struct Upload {
  std::filesystem::path folder;
  std::filesystem::path path;
  std::ofstream out;
  bool kept = false;
  ~Upload() {
    if (kept) return;
    out.close();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

// What the bridge keeps about one request while it is read. Owned by the message.
struct RequestState {
  GSource* deadline = nullptr;
  size_t limit = kMaxJsonBody;
  size_t received = 0;
  bool tooLarge = false;
  std::string body;
  std::unique_ptr<Upload> upload;
  bool uploadFailed = false;
  ~RequestState() { cancelSource(deadline); }
};

constexpr const char* kStateKey = "kesto-request";

RequestState* requestState(SoupServerMessage* msg) {
  return static_cast<RequestState*>(g_object_get_data(G_OBJECT(msg), kStateKey));
}

// Runs a GLib callback body; an error becomes a log line instead of crossing C code.
template <typename F>
void guarded(const char* what, F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    log::error(what, e.what());
  } catch (...) {
    log::line(what);
  }
}

// What a GLib callback of one event stream needs to find it again.
struct StreamLink {
  void* loop;
  uint64_t id;
};

void deleteLink(gpointer data) {
  delete static_cast<StreamLink*>(data);
}

void deleteLinkClosure(gpointer data, GClosure*) {
  deleteLink(data);
}

bool isDialogId(std::string_view id) {
  return id.size() == 36 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
         });
}

bool isAreaName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

}  // namespace

std::string eventStreamFrame(const Event& e) {
  return "event: " + e.type + "\ndata: " + toJsonText(e.data) + "\n\n";
}

// Everything that lives on the bridge thread: the libsoup server, the requests waiting for
// the core and the open event streams. Only the bridge thread touches it; other threads
// reach it through the mailbox.
class BridgeServer::Loop {
 public:
  Loop(BridgeServer& owner, std::shared_ptr<MainContextThread::Mailbox> mailbox)
      : owner_(owner), core_(owner.core_), limits_(owner.limits_), mailbox_(std::move(mailbox)) {
    if (!limits_.eventFrame) limits_.eventFrame = eventStreamFrame;
  }

  // On the bridge thread: listens and returns the port. Throws when the port is taken.
  int listen(int port);
  bool listenOnLoopback(int port, GError** error);
  // On the bridge thread: answers what waits as cancelled, ends the streams, and calls
  // `flushed` once those answers are written (or after a short while).
  void beginShutdown(std::function<void()> flushed);
  // On the bridge thread, last: closes every connection and releases the server.
  void close();

 private:
  struct Held {
    SoupServerMessage* msg;
    int cancelStatus;
    Json cancelBody;
  };
  struct Stream {
    SoupServerMessage* msg;
    std::string client;
    std::shared_ptr<Subscription> sub;
    GSource* heartbeat = nullptr;
    GSource* hangup = nullptr;
    size_t queuedBytes = 0;
    size_t writtenBytes = 0;
    bool ended = false;
  };

  static void onRequestStarted(SoupServer*, SoupServerMessage* msg, gpointer self);
  static void onRequestRead(SoupServer*, SoupServerMessage* msg, gpointer self);
  static void onEarly(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query,
                      gpointer self);
  static void onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query,
                        gpointer self);
  static void onChunk(SoupServerMessage* msg, GBytes* chunk, gpointer self);

  void armDeadline(SoupServerMessage* msg, RequestState& state);
  bool gate(SoupServerMessage* msg, std::string_view method, std::string_view path,
            GHashTable* query);
  void prepareBody(SoupServerMessage* msg, std::string_view method, std::string_view path);
  void route(SoupServerMessage* msg, std::string_view method, const std::string& path);

  void postOperation(SoupServerMessage* msg, RequestState& state);
  void answerDialog(SoupServerMessage* msg, RequestState& state, const std::string& id);
  void openFiles(SoupServerMessage* msg, RequestState& state);
  void finishUpload(SoupServerMessage* msg, RequestState& state);
  void serveEmbedded(SoupServerMessage* msg, const std::string& path);
  void serveDownload(SoupServerMessage* msg, const std::string& ticket);
  std::optional<Json> parseBody(SoupServerMessage* msg, const RequestState& state);

  // Requests answered later: the message is paused, the answer comes back by the mailbox.
  uint64_t hold(SoupServerMessage* msg, int cancelStatus, Json cancelBody);
  void answerHeld(uint64_t id, int status, const Json& body);
  void askCore(SoupServerMessage* msg, std::function<Json()> read);

  static void onStreamFinished(SoupServerMessage*, gpointer link);
  static void onStreamWrote(SoupServerMessage*, guint size, gpointer link);
  static gboolean onHeartbeat(gpointer link);
  static gboolean onHangup(GSocket*, GIOCondition, gpointer link);
  static void onFlushed(SoupServerMessage*, gpointer self);
  void openStream(SoupServerMessage* msg);
  void drainStream(uint64_t id);
  void writeStream(uint64_t id, Stream& stream, const std::string& text);
  void endStream(uint64_t id, const std::string& note);
  void forgetStream(uint64_t id);

  BridgeServer& owner_;
  AppCore& core_;
  BridgeLimits limits_;
  std::shared_ptr<MainContextThread::Mailbox> mailbox_;
  SoupServer* server_ = nullptr;
  int port_ = 0;
  bool stopping_ = false;
  uint64_t nextId_ = 1;
  std::map<uint64_t, Held> held_;
  std::map<uint64_t, Stream> streams_;  // by id, so the oldest comes first
  size_t flushing_ = 0;
};

// Binds 127.0.0.1:port with a deep accept queue. The server library's own listener keeps a
// queue of 10, so a burst of connections (a page opening many requests at once while idle or
// hostile clients hold others) overflowed it and the kernel dropped connection requests, which
// clients retry only after one second or more.
bool BridgeServer::Loop::listenOnLoopback(int port, GError** error) {
  constexpr int kAcceptQueue = 512;
  GSocket* socket =
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, error);
  if (!socket) return false;
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
  g_object_unref(loopback);
  g_socket_set_listen_backlog(socket, kAcceptQueue);
  const bool ok =
      g_socket_bind(socket, address, TRUE, error) && g_socket_listen(socket, error) &&
      soup_server_listen_socket(server_, socket, static_cast<SoupServerListenOptions>(0), error);
  g_object_unref(address);
  g_object_unref(socket);  // the server keeps its own reference while it listens
  return ok;
}

int BridgeServer::Loop::listen(int port) {
  server_ = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr));
  g_signal_connect(server_, "request-started", G_CALLBACK(onRequestStarted), this);
  g_signal_connect(server_, "request-read", G_CALLBACK(onRequestRead), this);
  soup_server_add_early_handler(server_, nullptr, onEarly, this, nullptr);
  soup_server_add_handler(server_, nullptr, onRequest, this, nullptr);
  GError* error = nullptr;
  if (!listenOnLoopback(port, &error)) {
    const std::string why = error ? error->message : "unknown error";
    g_clear_error(&error);
    throw Error(port == 0 ? "Could not open a local port for the interface: " + why
                          : "Could not listen on 127.0.0.1:" + std::to_string(port) +
                                " (is another program using it?): " + why);
  }
  GSList* uris = soup_server_get_uris(server_);
  port_ = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  if (port_ <= 0) throw Error("Could not open a local port for the interface");
  return port_;
}

// ---- Reading a request -------------------------------------------------------------------

void BridgeServer::Loop::onRequestStarted(SoupServer*, SoupServerMessage* msg, gpointer self) {
  guarded("Bridge request failed:", [&] {
    auto* loop = static_cast<Loop*>(self);
    auto* state = new RequestState;
    g_object_set_data_full(G_OBJECT(msg), kStateKey, state,
                           [](gpointer p) { delete static_cast<RequestState*>(p); });
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_replace(headers, "Referrer-Policy", "no-referrer");
    loop->armDeadline(msg, *state);
  });
}

// A client that trickles its headers or body (or sends nothing) is cut off when the
// deadline passes, so it holds a connection for that long at most.
void BridgeServer::Loop::armDeadline(SoupServerMessage* msg, RequestState& state) {
  cancelSource(state.deadline);
  const auto ms = static_cast<unsigned>(limits_.readDeadline.count());
  state.deadline = scheduleOnce(ms, [msg] { cutConnection(msg); });
}

void BridgeServer::Loop::onRequestRead(SoupServer*, SoupServerMessage* msg, gpointer) {
  if (RequestState* state = requestState(msg)) cancelSource(state->deadline);
}

void BridgeServer::Loop::onEarly(SoupServer*, SoupServerMessage* msg, const char* path,
                                 GHashTable* query, gpointer self) {
  auto* loop = static_cast<Loop*>(self);
  try {
    // The body is never kept by the server: each route takes what it needs as it arrives.
    soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
    const std::string_view method = soup_server_message_get_method(msg);
    if (loop->stopping_) return refuse(msg, 503, "Kesto is closing");
    if (!requestState(msg)) return refuse(msg, 500, "Internal error");
    if (!loop->gate(msg, method, path, query)) return;
    loop->prepareBody(msg, method, path);
  } catch (const std::exception& e) {
    log::error("Bridge request failed:", e.what());
    refuse(msg, 500, e.what());
  }
}

// The gate: before any routing and before any body is read. False when the request is
// refused (its answer is then set).
bool BridgeServer::Loop::gate(SoupServerMessage* msg, std::string_view method,
                              std::string_view path, GHashTable*) {
  const std::string host = header(msg, "Host");
  const std::string origin = header(msg, "Origin");
  const std::string authorization = header(msg, "Authorization");
  const auto refusal =
      gateRefusal({method, path, host, origin, authorization}, port_, owner_.secrets_);
  if (!refusal) return true;
  refuse(msg, refusal->status, refusal->text);
  return false;
}

// Each route's size limit applies while the body arrives; an upload goes straight to its
// file.
void BridgeServer::Loop::prepareBody(SoupServerMessage* msg, std::string_view method,
                                     std::string_view path) {
  RequestState& state = *requestState(msg);
  const bool upload = method == "POST" && path == "/api/files";
  state.limit = upload ? kMaxUpload : kMaxJsonBody;
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
      static_cast<size_t>(soup_message_headers_get_content_length(headers)) > state.limit) {
    return refuse(msg, 413, upload ? "File too large" : "Request too large");
  }
  if (upload) {
    if (!core_.host().browserMode) return refuse(msg, 404, "Uploads are for browser mode only");
    auto file = std::make_unique<Upload>();
    const std::string name = safeFileName(percentDecode(header(msg, "X-File-Name")));
    file->folder = core_.config().dataDir / "inbox" / randomUuid();
    std::filesystem::create_directories(file->folder);
    std::filesystem::permissions(file->folder, std::filesystem::perms::owner_all);
    file->path = file->folder / name;
    file->out.open(file->path, std::ios::binary | std::ios::trunc);
    state.upload = std::move(file);
  }
  g_signal_connect(msg, "got-chunk", G_CALLBACK(onChunk), this);
}

void BridgeServer::Loop::onChunk(SoupServerMessage* msg, GBytes* chunk, gpointer self) {
  RequestState* state = requestState(msg);
  if (!state || state->tooLarge) return;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(chunk, &size));
  state->received += size;
  if (state->received > state->limit) {
    // Refused when the body ends; nothing more is kept until then.
    state->tooLarge = true;
    std::string().swap(state->body);
    state->upload.reset();
    return;
  }
  guarded("Bridge request failed:", [&] {
    if (state->upload) {
      // An upload may take longer than the deadline, as long as it keeps arriving.
      static_cast<Loop*>(self)->armDeadline(msg, *state);
      state->upload->out.write(data, static_cast<std::streamsize>(size));
      if (!state->upload->out) state->uploadFailed = true;
    } else {
      state->body.append(data, size);
    }
  });
}

// ---- Routing ------------------------------------------------------------------------------

void BridgeServer::Loop::onRequest(SoupServer*, SoupServerMessage* msg, const char* path,
                                   GHashTable*, gpointer self) {
  auto* loop = static_cast<Loop*>(self);
  try {
    loop->route(msg, soup_server_message_get_method(msg), path);
  } catch (const std::exception& e) {
    log::error("Bridge request failed:", e.what());
    refuse(msg, 500, e.what());
  } catch (...) {
    log::line("Bridge request failed");
    refuse(msg, 500, "Internal error");
  }
}

void BridgeServer::Loop::route(SoupServerMessage* msg, std::string_view method,
                               const std::string& path) {
  RequestState* state = requestState(msg);
  if (!state) return refuse(msg, 500, "Internal error");
  if (state->tooLarge) {
    return refuse(msg, 413, state->limit == kMaxUpload ? "File too large" : "Request too large");
  }
  const bool get = method == "GET" || method == "HEAD";
  const bool post = method == "POST";
  if (post && path == "/api/op") return postOperation(msg, *state);
  if (get && path == "/api/state") {
    return askCore(msg, [this] { return Json{{"value", core_.state().all()}}; });
  }
  constexpr std::string_view kStatePrefix = "/api/state/";
  if (get && path.rfind(kStatePrefix, 0) == 0 && isAreaName(path.substr(kStatePrefix.size()))) {
    const std::string area = path.substr(kStatePrefix.size());
    return askCore(msg, [this, area]() -> Json {
      if (!core_.state().hasArea(area)) {
        return Json{{"status", 404},
                    {"value", {{"ok", false}, {"error", "Unknown state area: " + area}}}};
      }
      return Json{{"value", core_.state().area(area)}};
    });
  }
  if (get && path == "/api/events") return openStream(msg);
  constexpr std::string_view kDialogPrefix = "/api/dialog/";
  if (post && path.rfind(kDialogPrefix, 0) == 0 && isDialogId(path.substr(kDialogPrefix.size()))) {
    return answerDialog(msg, *state, path.substr(kDialogPrefix.size()));
  }
  constexpr std::string_view kDownloadPrefix = "/api/download/";
  if (get && path.rfind(kDownloadPrefix, 0) == 0) {
    return serveDownload(msg, path.substr(kDownloadPrefix.size()));
  }
  if (post && path == kOpenFilesPath) return openFiles(msg, *state);
  if (post && path == "/api/files") return finishUpload(msg, *state);
  if (get) return serveEmbedded(msg, path);
  refuse(msg, 404, "Not found");
}

std::optional<Json> BridgeServer::Loop::parseBody(SoupServerMessage* msg,
                                                  const RequestState& state) {
  ParsedJson parsed = parseJsonWithin(state.body, limits_.jsonDepth);
  if (!parsed.value) {
    refuse(msg, 400, parsed.error);
    return std::nullopt;
  }
  return std::move(parsed.value);
}

void BridgeServer::Loop::postOperation(SoupServerMessage* msg, RequestState& state) {
  const std::optional<Json> body = parseBody(msg, state);
  if (!body) return;
  if (!body->is_object()) return refuse(msg, 400, "Malformed JSON");
  if (!body->contains("op") || !(*body)["op"].is_string()) {
    return refuse(msg, 400, "The request needs an \"op\" text");
  }
  const std::string op = (*body)["op"].get<std::string>();
  Json args = body->contains("args") ? (*body)["args"] : Json::object();
  if (args.is_null()) args = Json::object();
  if (!args.is_object()) return refuse(msg, 400, "\"args\" must be an object");
  if (!core_.registry().contains(op)) return refuse(msg, 404, "Unknown operation: " + op);

  const uint64_t id = hold(msg, 200, {{"ok", false}, {"error", kClosingText}});
  core_.invoke(
      op, std::move(args), Completion([this, mailbox = mailbox_, id](bool ok, Json value) {
        Json answer = ok ? Json{{"ok", true}, {"result", std::move(value)}}
                         : Json{{"ok", false}, {"error", std::move(value)}};
        mailbox->post([this, id, answer = std::move(answer)] { answerHeld(id, 200, answer); });
      }));
}

void BridgeServer::Loop::answerDialog(SoupServerMessage* msg, RequestState& state,
                                      const std::string& id) {
  BrowserDialogs* dialogs = owner_.dialogs_;
  if (!dialogs) return refuse(msg, 404, "No in-page dialogs in window mode");
  const std::optional<Json> body = parseBody(msg, state);
  if (!body) return;
  if (!body->is_object()) return refuse(msg, 400, "Malformed JSON");
  const Json value = body->contains("value") ? (*body)["value"] : Json(nullptr);
  if (!dialogs->answer(id, value)) {
    return refuse(msg, 404, "No such dialog, or an answer of the wrong kind");
  }
  sendJson(msg, 200, {{"ok", true}});
}

// A second start of the program hands over the files it was asked to open.
void BridgeServer::Loop::openFiles(SoupServerMessage* msg, RequestState& state) {
  const ParsedJson body = parseJsonWithin(state.body, limits_.jsonDepth);
  if (!body.value || !body.value->is_object() || !body.value->contains("paths") ||
      !(*body.value)["paths"].is_array()) {
    return refuse(msg, 400, "The request needs a \"paths\" list");
  }
  std::vector<std::string> paths;
  for (const Json& path : (*body.value)["paths"]) {
    if (!path.is_string()) return refuse(msg, 400, "Every path must be a text");
    paths.push_back(path.get<std::string>());
  }
  owner_.openStatementFiles(paths);
  if (HostWindow* window = core_.host().window) {
    try {
      window->present();
    } catch (const std::exception& e) {
      log::error("[Start] Could not bring the window forward:", e.what());
    }
  }
  sendJson(msg, 200, {{"ok", true}});
}

void BridgeServer::Loop::finishUpload(SoupServerMessage* msg, RequestState& state) {
  if (!state.upload) return refuse(msg, 400, "Upload failed");
  state.upload->out.close();
  if (state.uploadFailed || !state.upload->out) {
    state.upload.reset();
    return refuse(msg, 400, "Upload failed");
  }
  state.upload->kept = true;
  sendJson(msg, 200, {{"path", state.upload->path.string()}});
}

// Embedded front-end files.
void BridgeServer::Loop::serveEmbedded(SoupServerMessage* msg, const std::string& requested) {
  const std::string path = requested == "/" ? "/index.html" : requested;
  const EmbeddedFile* file = findEmbedded(path);
  if (!file) return refuse(msg, 404, "Not found");
  if (path == "/index.html") setHeader(msg, "Content-Security-Policy", kContentSecurityPolicy);
  // Hashed bundle names never change content; the document itself is always fetched anew.
  setHeader(msg, "Cache-Control",
            path.rfind("/assets/", 0) == 0 ? "private, max-age=31536000, immutable" : "no-cache");
  soup_server_message_set_status(msg, 200, nullptr);
  const std::string mime(file->mimeType);
  if (header(msg, "Accept-Encoding").find("gzip") != std::string::npos) {
    setHeader(msg, "Content-Encoding", "gzip");
    soup_server_message_set_response(msg, mime.c_str(), SOUP_MEMORY_STATIC, file->gzipData,
                                     file->gzipSize);
  } else {
    const std::string plain = gunzip(*file);
    soup_server_message_set_response(msg, mime.c_str(), SOUP_MEMORY_COPY, plain.data(),
                                     plain.size());
  }
}

// A file an export wrote, once, as an attachment under the name the user chose. The ticket
// only finds what the core offered; no path ever comes from the request.
void BridgeServer::Loop::serveDownload(SoupServerMessage* msg, const std::string& ticket) {
  BrowserDialogs* dialogs = owner_.dialogs_;
  if (!dialogs) return refuse(msg, 404, "No downloads in window mode");
  const auto download = isDownloadTicket(ticket) ? dialogs->takeDownload(ticket) : std::nullopt;
  if (!download) return refuse(msg, 404, "No such download, or it has expired");
  GError* error = nullptr;
  GMappedFile* mapped = g_mapped_file_new(download->path.c_str(), FALSE, &error);
  // The mapping keeps the bytes readable once the file is gone, so it goes at once.
  BrowserDialogs::removeDownload(*download);
  if (!mapped) {
    const std::string why = error ? error->message : "unknown error";
    g_clear_error(&error);
    log::error("[Download] Could not read the exported file:", why);
    return refuse(msg, 500, "The exported file could not be read");
  }
  GBytes* bytes = g_mapped_file_get_bytes(mapped);
  g_mapped_file_unref(mapped);
  const bool csv = download->fileName.size() >= 4 &&
                   download->fileName.compare(download->fileName.size() - 4, 4, ".csv") == 0;
  soup_server_message_set_status(msg, 200, nullptr);
  setHeader(msg, "Cache-Control", "no-store");
  setHeader(msg, "Content-Disposition", attachmentDisposition(download->fileName));
  setHeader(msg, "Content-Type", csv ? "text/csv; charset=utf-8" : "application/octet-stream");
  soup_message_body_append_bytes(soup_server_message_get_response_body(msg), bytes);
  g_bytes_unref(bytes);
}

// ---- Answers that come later --------------------------------------------------------------

uint64_t BridgeServer::Loop::hold(SoupServerMessage* msg, int cancelStatus, Json cancelBody) {
  const uint64_t id = nextId_++;
  held_.emplace(id,
                Held{SOUP_SERVER_MESSAGE(g_object_ref(msg)), cancelStatus, std::move(cancelBody)});
  soup_server_message_pause(msg);
  return id;
}

void BridgeServer::Loop::answerHeld(uint64_t id, int status, const Json& body) {
  const auto it = held_.find(id);
  if (it == held_.end()) return;  // already answered as cancelled
  SoupServerMessage* msg = it->second.msg;
  held_.erase(it);
  sendJson(msg, status, body);
  soup_server_message_unpause(msg);
  g_object_unref(msg);
}

// Reads from the central state on the app thread. `read` answers {"value": ...} and
// optionally a "status"; the value is sent as the body.
void BridgeServer::Loop::askCore(SoupServerMessage* msg, std::function<Json()> read) {
  const uint64_t id = hold(msg, 503, {{"ok", false}, {"error", kClosingText}});
  Completion done([this, mailbox = mailbox_, id](bool ok, Json value) {
    mailbox->post([this, id, ok, value = std::move(value)] {
      if (!ok) return answerHeld(id, 500, {{"ok", false}, {"error", value}});
      answerHeld(id, value.value("status", 200), value.at("value"));
    });
  });
  core_.executor().post([read = std::move(read), done] {
    try {
      done.ok(read());
    } catch (const std::exception& e) {
      done.fail(e.what());
    }
  });
}

// ---- Event streams ------------------------------------------------------------------------

void BridgeServer::Loop::openStream(SoupServerMessage* msg) {
  const char* remote = soup_server_message_get_remote_host(msg);
  const std::string client = remote ? remote : "";
  // A client keeps a bounded number of streams: a new one ends its oldest, which is most
  // likely a page that went away without its connection being noticed yet.
  size_t open = 0;
  for (const auto& [id, s] : streams_) open += !s.ended && s.client == client;
  for (auto it = streams_.begin(); open >= limits_.streamsPerClient && it != streams_.end();) {
    const uint64_t id = it->first;
    const bool candidate = !it->second.ended && it->second.client == client;
    ++it;
    if (!candidate) continue;
    endStream(id, ": closed: too many event streams from this client\n\n");
    --open;
  }

  // Dialogs still waiting are sent again to a page that (re)connects.
  std::string hello = ": connected\nretry: 1000\n\n";
  if (BrowserDialogs* dialogs = owner_.dialogs_) {
    for (const Json& d : dialogs->pending()) hello += limits_.eventFrame({"dialog", d});
  }
  const uint64_t id = nextId_++;
  Stream& stream = streams_[id];
  stream.msg = SOUP_SERVER_MESSAGE(g_object_ref(msg));
  stream.client = client;
  soup_server_message_set_status(msg, 200, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
  soup_message_headers_set_content_type(headers, "text/event-stream", nullptr);
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  // A stream that ends takes its connection with it, so its client sees the end at once.
  soup_message_headers_replace(headers, "Connection", "close");
  soup_message_body_set_accumulate(soup_server_message_get_response_body(msg), FALSE);

  g_signal_connect_data(msg, "finished", G_CALLBACK(onStreamFinished), new StreamLink{this, id},
                        deleteLinkClosure, GConnectFlags(0));
  g_signal_connect_data(msg, "wrote-body-data", G_CALLBACK(onStreamWrote), new StreamLink{this, id},
                        deleteLinkClosure, GConnectFlags(0));

  // Written when the handler returns; later frames also wake the paused message.
  stream.queuedBytes = hello.size();
  soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY,
                           hello.data(), hello.size());

  stream.heartbeat = g_timeout_source_new(static_cast<guint>(limits_.heartbeat.count()));
  g_source_set_callback(stream.heartbeat, onHeartbeat, new StreamLink{this, id}, deleteLink);
  g_source_attach(stream.heartbeat, g_main_context_get_thread_default());

  // The client sends nothing more on this connection: anything readable is its leaving.
  if (GSocket* socket = soup_server_message_get_socket(msg)) {
    stream.hangup =
        g_socket_create_source(socket, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
    g_source_set_callback(stream.hangup,
                          reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(onHangup)),
                          new StreamLink{this, id}, deleteLink);
    g_source_attach(stream.hangup, g_main_context_get_thread_default());
  }

  stream.sub = core_.events().subscribe();
  stream.sub->setWake(
      [this, mailbox = mailbox_, id] { mailbox->post([this, id] { drainStream(id); }); });
}

void BridgeServer::Loop::onStreamFinished(SoupServerMessage*, gpointer data) {
  auto* link = static_cast<StreamLink*>(data);
  static_cast<Loop*>(link->loop)->forgetStream(link->id);
}

void BridgeServer::Loop::onStreamWrote(SoupServerMessage*, guint size, gpointer data) {
  auto* link = static_cast<StreamLink*>(data);
  auto& streams = static_cast<Loop*>(link->loop)->streams_;
  if (auto it = streams.find(link->id); it != streams.end()) it->second.writtenBytes += size;
}

gboolean BridgeServer::Loop::onHeartbeat(gpointer data) {
  auto* link = static_cast<StreamLink*>(data);
  auto* loop = static_cast<Loop*>(link->loop);
  if (auto it = loop->streams_.find(link->id); it != loop->streams_.end()) {
    loop->writeStream(link->id, it->second, ": ping\n\n");
  }
  return G_SOURCE_CONTINUE;
}

gboolean BridgeServer::Loop::onHangup(GSocket*, GIOCondition, gpointer data) {
  auto* link = static_cast<StreamLink*>(data);
  static_cast<Loop*>(link->loop)->endStream(link->id, "");
  return G_SOURCE_REMOVE;
}

void BridgeServer::Loop::drainStream(uint64_t id) {
  auto it = streams_.find(id);
  if (it == streams_.end() || it->second.ended) return;
  Stream& stream = it->second;
  std::string frames;
  try {
    while (auto event = stream.sub->tryNext()) frames += limits_.eventFrame(*event);
  } catch (const std::exception& e) {
    // One event that cannot be written ends this stream only; the page reconnects and
    // reloads the whole state.
    log::error("[Bridge] An event could not be sent; its stream ends:", e.what());
    return endStream(id, "");
  }
  if (!frames.empty()) writeStream(id, stream, frames);
  if (streams_.count(id) && stream.sub && stream.sub->closed()) endStream(id, "");
}

void BridgeServer::Loop::writeStream(uint64_t id, Stream& stream, const std::string& text) {
  if (stream.ended) return;
  stream.queuedBytes += text.size();
  if (stream.queuedBytes - stream.writtenBytes > limits_.streamBacklog) {
    log::line("[Bridge] An event stream's client stopped reading; the stream ends");
    return endStream(id, "");
  }
  soup_message_body_append(soup_server_message_get_response_body(stream.msg), SOUP_MEMORY_COPY,
                           text.data(), text.size());
  soup_server_message_unpause(stream.msg);
}

void BridgeServer::Loop::endStream(uint64_t id, const std::string& note) {
  auto it = streams_.find(id);
  if (it == streams_.end() || it->second.ended) return;
  Stream& stream = it->second;
  SoupMessageBody* body = soup_server_message_get_response_body(stream.msg);
  if (!note.empty()) soup_message_body_append(body, SOUP_MEMORY_COPY, note.data(), note.size());
  stream.ended = true;
  stream.sub.reset();
  cancelSource(stream.heartbeat);
  cancelSource(stream.hangup);
  soup_message_body_complete(body);
  soup_server_message_unpause(stream.msg);
}

void BridgeServer::Loop::forgetStream(uint64_t id) {
  auto it = streams_.find(id);
  if (it == streams_.end()) return;
  Stream stream = std::move(it->second);
  streams_.erase(it);
  cancelSource(stream.heartbeat);
  cancelSource(stream.hangup);
  g_object_unref(stream.msg);
}

// ---- Stopping -----------------------------------------------------------------------------

void BridgeServer::Loop::onFlushed(SoupServerMessage*, gpointer self) {
  --static_cast<Loop*>(self)->flushing_;
}

void BridgeServer::Loop::beginShutdown(std::function<void()> flushed) {
  stopping_ = true;
  auto waiting = std::move(held_);
  held_.clear();
  for (auto& [id, held] : waiting) {
    ++flushing_;
    g_signal_connect(held.msg, "finished", G_CALLBACK(onFlushed), this);
    sendJson(held.msg, held.cancelStatus, held.cancelBody);
    soup_server_message_unpause(held.msg);
    g_object_unref(held.msg);
  }
  std::vector<uint64_t> ids;
  for (const auto& [id, s] : streams_) ids.push_back(id);
  for (uint64_t id : ids) endStream(id, "");
  // Waits, without blocking the loop, until those answers are written or time is up.
  const auto until = std::chrono::steady_clock::now() + kShutdownFlush;
  // Only the scheduled source holds the poll strongly, so it goes with the last source (also
  // when the loop ends first) instead of keeping itself alive.
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [this, until, flushed, weak = std::weak_ptr<std::function<void()>>(poll)] {
    if ((flushing_ == 0 && streams_.empty()) || std::chrono::steady_clock::now() >= until) {
      flushed();
      return;
    }
    if (auto self = weak.lock()) {
      GSource* again = scheduleOnce(10, [self] { (*self)(); });
      g_source_unref(again);
    }
  };
  (*poll)();
}

void BridgeServer::Loop::close() {
  for (auto& [id, held] : held_) g_object_unref(held.msg);
  held_.clear();
  std::vector<uint64_t> ids;
  for (const auto& [id, s] : streams_) ids.push_back(id);
  for (uint64_t id : ids) forgetStream(id);
  if (server_) {
    soup_server_disconnect(server_);
    g_object_unref(server_);
    server_ = nullptr;
  }
}

// ---- The public face ----------------------------------------------------------------------

BridgeServer::BridgeServer(AppCore& core, AllowList& allowList, BrowserDialogs* dialogs,
                           BridgeLimits limits)
    : core_(core),
      allowList_(allowList),
      dialogs_(dialogs),
      limits_(std::move(limits)),
      secrets_(makeBridgeSecrets()) {}

BridgeServer::~BridgeServer() {
  stop();
}

void BridgeServer::openStatementFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  allowList_.addDropped(paths);
  auto reportFailure = [](const std::string& op) {
    return Completion([op](bool ok, Json value) {
      if (!ok) log::error("[Start] Opening files: " + op + " failed:", toJsonText(value));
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
  if (thread_) throw Error("The bridge has already started");
  thread_ = std::make_unique<MainContextThread>();
  loop_ = std::make_unique<Loop>(*this, thread_->mailbox());
  try {
    thread_->start([this, port] { port_ = loop_->listen(port); });
  } catch (...) {
    loop_->close();
    loop_.reset();
    thread_.reset();
    throw;
  }
}

void BridgeServer::stop() {
  if (!thread_) return;
  // Waiting requests are answered as cancelled first, so nothing the core does afterwards
  // can still reach the page.
  auto flushed = std::make_shared<std::promise<void>>();
  auto done = flushed->get_future();
  if (thread_->mailbox()->post(
          [this, flushed] { loop_->beginShutdown([flushed] { flushed->set_value(); }); })) {
    done.wait_for(kShutdownFlush + std::chrono::milliseconds(200));
  }
  thread_->stop([this] { loop_->close(); });
  thread_.reset();
  loop_.reset();
  // The core's own waits for the page end too: the operations behind them can finish.
  if (dialogs_) dialogs_->cancelAll();
}

}  // namespace kesto
