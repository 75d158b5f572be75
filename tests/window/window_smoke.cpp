// Opens the real window under a virtual display against the real core and bridge, and checks
// what a user would see and do first: the page renders its shell in a dark 1200 × 800 window,
// the window cannot shrink below 900 × 560, the core can read and change its geometry from its
// own thread, dropped files reach the core and its allow list, and the view never leaves the
// bridge's origin. Usage: kesto_window_smoke <screenshot.png>
#include <gtk/gtk.h>
#include <httplib.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_core.h"
#include "common/config.h"
#include "src/allow_list.h"
#include "src/bridge_server.h"
#include "src/linux_files.h"
#include "src/window/drop_tracker.h"
#include "src/window/gtk_dialogs.h"
#include "src/window/window_app.h"
#include "src/window/window_urls.h"

namespace fs = std::filesystem;
using kesto::Json;

namespace {

std::vector<std::string> gFailures;

void check(bool ok, const std::string& what) {
  if (!ok) {
    gFailures.push_back(what);
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  }
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kesto-window-smoke-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// ---- Pure helpers -------------------------------------------------------------------------

void checkUriHelpers() {
  const char* host = g_get_host_name();
  struct PathCase {
    std::vector<std::string> uris;
    std::vector<std::string> paths;
  };
  const std::vector<PathCase> pathCases = {
      {{"file:///home/u/Statement%20May.pdf"}, {"/home/u/Statement May.pdf"}},
      {{"file://localhost/tmp/a.pdf"}, {"/tmp/a.pdf"}},
      {{std::string("file://") + host + "/tmp/own-host.pdf"}, {"/tmp/own-host.pdf"}},
      // Files elsewhere, web addresses and junk are skipped; the rest keep their order.
      {{"file:///tmp/1.pdf", "https://example.com/x.pdf", "file://fileserver/share/2.pdf",
        "not a uri", "", "file:///tmp/3.pdf"},
       {"/tmp/1.pdf", "/tmp/3.pdf"}},
      {{"file:///tmp/%E2%82%AC.pdf"}, {"/tmp/\xE2\x82\xAC.pdf"}},
      {{}, {}},
  };
  for (const PathCase& c : pathCases) {
    const auto got = kesto::gtkwin::localPathsFromUris(c.uris);
    check(got == c.paths, "localPathsFromUris of " + Json(c.uris).dump() + " gave " +
                              Json(got).dump() + ", expected " + Json(c.paths).dump());
  }

  struct OriginCase {
    std::string uri;
    std::string origin;
  };
  const std::vector<OriginCase> originCases = {
      {"http://127.0.0.1:4321/#token=abc", "http://127.0.0.1:4321"},
      {"HTTP://LocalHost:80/x", "http://localhost:80"},
      {"http://example.com/", "http://example.com:80"},
      {"https://example.com/a", "https://example.com:443"},
      {"http://[::1]:9/", "http://[::1]:9"},
      {"file:///etc/passwd", ""},
      {"about:blank", ""},
      {"data:text/html,hi", ""},
      {"javascript:alert(1)", ""},
      {"nonsense", ""},
  };
  for (const OriginCase& c : originCases) {
    const std::string got = kesto::gtkwin::originOf(c.uri);
    check(got == c.origin, "originOf(" + c.uri + ") gave '" + got + "'");
  }
  const std::string own = kesto::gtkwin::originOf("http://127.0.0.1:4321/#token=t");
  check(kesto::gtkwin::isSameOrigin("http://127.0.0.1:4321/assets/x.js", own), "same origin");
  for (const char* other :
       {"http://127.0.0.1:4322/", "https://127.0.0.1:4321/", "http://localhost:4321/",
        "http://127.0.0.1:4321@evil.test/", "blob:http://127.0.0.1:4321/1"}) {
    check(!kesto::gtkwin::isSameOrigin(other, own), std::string("not same origin: ") + other);
  }
  check(!kesto::gtkwin::isSameOrigin("http://127.0.0.1:4321/", ""), "empty origin matches none");

  check(kesto::extensionPattern("pdf") == "*.[pP][dD][fF]", "pattern for pdf");
  check(kesto::extensionPattern("tar.gz") == "*.[tT][aA][rR].[gG][zZ]", "pattern for tar.gz");
  check(kesto::extensionPattern("a*") == "*.[aA][*]", "glob characters are literal");
}

void checkDropTracker() {
  using kesto::gtkwin::DropTracker;
  std::vector<Json> events;
  std::vector<std::string> allowed;
  DropTracker tracker([&](Json e) { events.push_back(std::move(e)); },
                      [&](const std::vector<std::string>& p) {
                        // The allow list must know the files before the page hears of them.
                        check(events.empty() || events.back()["type"] != "drop",
                              "paths allowed before the drop event");
                        allowed.insert(allowed.end(), p.begin(), p.end());
                      });
  const std::vector<std::string> uris = {"file:///tmp/a.pdf", "http://x/y", "file:///tmp/b.pdf"};
  const Json paths = {"/tmp/a.pdf", "/tmp/b.pdf"};

  // A whole drag: enter waits for the data, moves, then the leave that precedes every drop.
  check(tracker.motion({10, 20}), "first motion asks for data");
  check(!tracker.motion({11, 21}), "later motions do not");
  check(events.empty(), "nothing before the dragged paths are known");
  tracker.uris(uris);
  tracker.motion({12, 22});
  check(tracker.leave(), "a leave asks to be flushed");
  tracker.drop({30, 40});
  tracker.flushLeave();  // the drop came first: no leave
  check(tracker.uris(uris) == DropTracker::Answer::DropAccepted, "drop accepted");
  const std::vector<Json> expected = {
      {{"type", "enter"}, {"paths", paths}, {"position", {{"x", 11}, {"y", 21}}}},
      {{"type", "over"}, {"position", {{"x", 12}, {"y", 22}}}},
      {{"type", "drop"}, {"paths", paths}, {"position", {{"x", 30}, {"y", 40}}}},
  };
  check(events == expected, "drag sequence: " + Json(events).dump());
  check(allowed == paths.get<std::vector<std::string>>(), "dropped paths allowed");

  // Leaving without a drop; the next drag starts afresh.
  events.clear();
  tracker.motion({1, 1});
  tracker.uris(uris);
  tracker.leave();
  tracker.flushLeave();
  check(tracker.motion({2, 2}), "a new drag asks for data again");
  tracker.uris(uris);
  check(events.size() == 3 && events[1] == Json{{"type", "leave"}} && events[2]["type"] == "enter",
        "leave then a new enter: " + Json(events).dump());

  // A drop of nothing local is refused and ends the drag; nothing is allowed.
  events.clear();
  allowed.clear();
  tracker.drop({5, 5});
  check(tracker.uris({"https://example.com/a.pdf"}) == DropTracker::Answer::DropRefused,
        "drop without local files refused");
  check(events == std::vector<Json>{{{"type", "leave"}}} && allowed.empty(),
        "refused drop only leaves: " + Json(events).dump());

  // Data that nobody asked for is ignored.
  check(tracker.uris(uris) == DropTracker::Answer::None && !tracker.awaitingData(),
        "unrequested data ignored");
}

// ---- The real window ------------------------------------------------------------------------

// Runs named steps one after the other on the main loop. A step is polled until it says it is
// done; the whole run has one deadline, after which the window is closed and the step that was
// waiting is reported.
class Steps {
 public:
  using Poll = std::function<bool()>;
  Steps(kesto::MainWindow& window, int deadlineSeconds, std::function<void()> onTimeout)
      : window_(window), onTimeout_(std::move(onTimeout)) {
    deadline_ = g_timeout_add_seconds(deadlineSeconds, onDeadline, this);
  }
  ~Steps() {
    if (deadline_) g_source_remove(deadline_);
    if (ticker_) g_source_remove(ticker_);
  }
  void add(std::string name, Poll poll) { steps_.push_back({std::move(name), std::move(poll)}); }
  void start() { ticker_ = g_timeout_add(100, onTick, this); }

 private:
  static gboolean onTick(gpointer self) {
    auto* s = static_cast<Steps*>(self);
    while (s->next_ < s->steps_.size()) {
      if (!s->steps_[s->next_].second()) return G_SOURCE_CONTINUE;
      std::fprintf(stderr, "step done: %s\n", s->steps_[s->next_].first.c_str());
      ++s->next_;
    }
    s->ticker_ = 0;
    s->window_.close();
    return G_SOURCE_REMOVE;
  }
  static gboolean onDeadline(gpointer self) {
    auto* s = static_cast<Steps*>(self);
    s->deadline_ = 0;
    const std::string step = s->next_ < s->steps_.size() ? s->steps_[s->next_].first : "end";
    check(false, "timed out waiting for: " + step);
    if (s->onTimeout_) s->onTimeout_();
    s->window_.close();
    return G_SOURCE_REMOVE;
  }
  kesto::MainWindow& window_;
  std::function<void()> onTimeout_;
  std::vector<std::pair<std::string, Poll>> steps_;
  size_t next_ = 0;
  guint ticker_ = 0;
  guint deadline_ = 0;
};

// Evaluates a script in the page and remembers the boolean it returns.
class PageQuery {
 public:
  // True once an answer to `script` came back true; asks again otherwise.
  bool poll(WebKitWebView* view, const std::string& script) {
    if (answer_) return true;
    if (!inFlight_) {
      inFlight_ = true;
      webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                          onResult, this);
    }
    return false;
  }

 private:
  static void onResult(GObject* view, GAsyncResult* result, gpointer self) {
    auto* q = static_cast<PageQuery*>(self);
    q->inFlight_ = false;
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value) {
      q->answer_ = jsc_value_to_boolean(value);
      g_object_unref(value);
    } else {
      g_clear_error(&error);  // the page was not ready yet; ask again
    }
  }
  bool inFlight_ = false;
  bool answer_ = false;
};

struct PixelStats {
  double meanBrightness = 0;
  long emerald = 0;
  long nearWhite = 0;
};

PixelStats analyse(GdkPixbuf* shot) {
  PixelStats s;
  const int w = gdk_pixbuf_get_width(shot), h = gdk_pixbuf_get_height(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
  const guchar* pixels = gdk_pixbuf_read_pixels(shot);
  double sum = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      const int r = p[0], g = p[1], b = p[2];
      sum += (r + g + b) / 3.0;
      // #10b981, allowing for antialiasing and colour management.
      if (std::abs(r - 0x10) < 40 && std::abs(g - 0xb9) < 40 && std::abs(b - 0x81) < 40) {
        ++s.emerald;
      }
      if (r > 240 && g > 240 && b > 240) ++s.nearWhite;
    }
  }
  s.meanBrightness = w * h > 0 ? sum / (static_cast<double>(w) * h) : 0;
  return s;
}

GdkPixbuf* takeScreenshot(GtkWindow* window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdkWindow) return nullptr;
  return gdk_pixbuf_get_from_window(gdkWindow, 0, 0, gdk_window_get_width(gdkWindow),
                                    gdk_window_get_height(gdkWindow));
}

void saveScreenshot(GdkPixbuf* shot, const fs::path& path) {
  GError* error = nullptr;
  if (!gdk_pixbuf_save(shot, path.c_str(), "png", &error, nullptr)) {
    check(false, std::string("screenshot not saved: ") + error->message);
    g_clear_error(&error);
  }
}

// A file manager, played by this process: offers `uris` as text/uri-list and drags them over
// the window with the desktop's drag-and-drop protocol.
class FakeFileDrag {
 public:
  explicit FakeFileDrag(std::vector<std::string> uris) : uris_(std::move(uris)) {
    source_ = gtk_invisible_new();
    g_object_ref_sink(source_);
    gtk_widget_realize(source_);
    GList* targets = g_list_append(nullptr, gdk_atom_intern_static_string("text/uri-list"));
    context_ = gdk_drag_begin(gtk_widget_get_window(source_), targets);
    g_list_free(targets);
    // The selection of the desktop's drag protocol; the context names it only once a target
    // window is found.
    GdkAtom selection = gdk_atom_intern_static_string("XdndSelection");
    gtk_selection_owner_set(source_, selection, GDK_CURRENT_TIME);
    gtk_selection_add_target(source_, selection, gdk_atom_intern_static_string("text/uri-list"), 0);
    g_signal_connect(source_, "selection-get", G_CALLBACK(onSelectionGet), this);
  }
  ~FakeFileDrag() {
    g_signal_handlers_disconnect_by_data(source_, this);
    if (context_) g_object_unref(context_);
    gtk_widget_destroy(source_);
    g_object_unref(source_);
  }
  // Moves the pointer to (x, y) of `widget`.
  void moveTo(GtkWidget* widget, int x, int y) {
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &ox, &oy);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    const int rx = ox + a.x + x, ry = oy + a.y + y;
    GdkWindow* dest = nullptr;
    GdkDragProtocol protocol = GDK_DRAG_PROTO_NONE;
    gdk_drag_find_window_for_screen(context_, nullptr, gtk_widget_get_screen(widget), rx, ry, &dest,
                                    &protocol);
    if (dest) {
      gdk_drag_motion(context_, dest, protocol, rx, ry, GDK_ACTION_COPY, GDK_ACTION_COPY,
                      GDK_CURRENT_TIME);
    }
    found_ = found_ || dest != nullptr;
  }
  void drop() { gdk_drag_drop(context_, GDK_CURRENT_TIME); }
  bool foundTarget() const { return found_; }

 private:
  static void onSelectionGet(GtkWidget*, GtkSelectionData* data, guint, guint, gpointer self) {
    auto* d = static_cast<FakeFileDrag*>(self);
    std::vector<gchar*> list;
    for (std::string& u : d->uris_) list.push_back(u.data());
    list.push_back(nullptr);
    gtk_selection_data_set_uris(data, list.data());
  }
  std::vector<std::string> uris_;
  GtkWidget* source_ = nullptr;
  GdkDragContext* context_ = nullptr;
  bool found_ = false;
};

std::vector<Json> dragEvents(kesto::Subscription& sub, std::vector<Json>& seen) {
  while (auto e = sub.next(std::chrono::milliseconds(0))) {
    if (e->type == "drag") seen.push_back(e->data);
  }
  return seen;
}

int runWindowScenario(const fs::path& screenshotPath) {
  TempDir data;
  TempDir elsewhere;  // files outside the data directory, as a user's downloads would be
  setenv("KESTO_DATA_DIR", data.path().c_str(), 1);
  setenv("KESTO_CREDENTIAL_STORE", "memory", 1);
  unsetenv("KESTO_NO_WINDOW");
  unsetenv("KESTO_PORT");

  kesto::Config config = kesto::Config::fromEnvironment();
  kesto::AllowList allowList(config.dataDir);
  kesto::LinuxFiles files(allowList);
  kesto::WindowHost windowHost(allowList);
  kesto::HostServices host;
  host.dialogs = &windowHost.dialogs();
  host.window = &windowHost.window();
  host.files = &files;
  const int port = config.port;
  kesto::AppCore core(std::move(config), host);
  kesto::BridgeServer bridge(core, allowList, nullptr);
  bridge.start(port);
  core.start();

  // A second local site: the view must never load it.
  httplib::Server otherSite;
  std::atomic<int> otherSiteHits{0};
  otherSite.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++otherSiteHits;
    res.set_content("<p>elsewhere</p>", "text/html");
  });
  const int otherPort = otherSite.bind_to_any_port("127.0.0.1");
  std::thread otherThread([&] { otherSite.listen_after_bind(); });

  const fs::path dropped = elsewhere.path() / "Statement May.pdf";
  std::ofstream(dropped) << "%PDF-1.4\n";
  check(!allowList.allows(dropped.string()), "a file outside the data directory starts refused");
  auto events = core.events().subscribe();

  kesto::HostWindow& hostWindow = windowHost.window();
  std::mutex mutex;  // guards what the app thread reports
  bool geometryRead = false;
  kesto::LogicalSize coreSize;
  std::vector<kesto::Monitor> coreMonitors;
  double coreScale = 0;
  std::atomic<int> resizeNotices{0};
  std::atomic<bool> noticeOffThread{false};

  std::unique_ptr<Steps> steps;
  PageQuery shell, stillHome;
  int settle = 0, homeTicks = 0;
  bool geometryAsked = false, shrinkAsked = false, presentAsked = false;
  std::unique_ptr<FakeFileDrag> drag;
  std::vector<Json> drags;
  std::string homeUri;

  const int code = windowHost.run(
      core.executor(), core.events(), bridge.startUrl(), [&](kesto::MainWindow& main) {
        GtkWindow* window = main.window();
        // On a timeout the screenshot shows what the window showed instead.
        steps = std::make_unique<Steps>(main, 60, [window, &screenshotPath] {
          if (GdkPixbuf* shot = takeScreenshot(window)) {
            saveScreenshot(shot, screenshotPath);
            g_object_unref(shot);
          }
        });
        WebKitWebView* view = main.view();
        auto allocation = [view] {
          return std::pair{gtk_widget_get_allocated_width(GTK_WIDGET(view)),
                           gtk_widget_get_allocated_height(GTK_WIDGET(view))};
        };

        steps->add("the page shows its shell", [&, view] {
          if (!shell.poll(view,
                          "!!document.querySelector('[data-testid=\"sidebar\"]') && "
                          "!document.getElementById('boot')")) {
            return false;
          }
          // The page keeps its token in memory only: the address it shows no longer holds it.
          const std::string uri = webkit_web_view_get_uri(view);
          check(uri.find("token") == std::string::npos, "the token left the address: " + uri);
          return true;
        });

        steps->add(
            "a dark window of 1200 x 800 with the emerald mark", [&, window, view, allocation] {
              // The shell is in the DOM; on a busy machine the compositor may take a while to
              // show it. Keep looking until it does; the overall deadline ends a hopeless wait.
              GdkPixbuf* shot = takeScreenshot(window);
              if (!shot) return false;
              const PixelStats stats = analyse(shot);
              if (stats.emerald < 500) {
                g_object_unref(shot);
                return false;
              }
              saveScreenshot(shot, screenshotPath);
              int w = 0, h = 0;
              gtk_window_get_size(window, &w, &h);
              check(w == 1200 && h == 800, "window size " + std::to_string(w) + "x" +
                                               std::to_string(h) + ", expected 1200x800");
              check(allocation() == std::pair{1200, 800}, "the page fills the window");
              check(gdk_pixbuf_get_width(shot) == 1200 && gdk_pixbuf_get_height(shot) == 800,
                    "screenshot size");
              check(stats.meanBrightness < 60,
                    "window is dark on average (" + std::to_string(stats.meanBrightness) + ")");
              check(stats.emerald >= 500,
                    "emerald mark and entry visible (" + std::to_string(stats.emerald) + " px)");
              check(stats.nearWhite * 20 < 1200L * 800,
                    "no white areas (" + std::to_string(stats.nearWhite) + " px)");
              g_object_unref(shot);
              return true;
            });

        steps->add("the core reads the geometry from its own thread", [&] {
          if (!geometryAsked) {
            geometryAsked = true;
            core.executor().post([&] {
              const auto size = hostWindow.innerSize();
              const auto monitors = hostWindow.availableMonitors();
              const double scale = hostWindow.scaleFactor();
              hostWindow.onMovedOrResized([&] {
                if (!core.executor().isCurrentThread()) noticeOffThread = true;
                ++resizeNotices;
              });
              std::lock_guard lock(mutex);
              coreSize = size;
              coreMonitors = monitors;
              coreScale = scale;
              geometryRead = true;
            });
          }
          std::lock_guard lock(mutex);
          if (!geometryRead) return false;
          check(coreSize.width == 1200 && coreSize.height == 800, "innerSize through the core");
          check(coreScale == 1, "scale factor 1 on the virtual display");
          check(coreMonitors.size() == 1 && coreMonitors[0].size.width == 1440 &&
                    coreMonitors[0].size.height == 1000,
                "one monitor of 1440x1000: " + std::to_string(coreMonitors.size()));
          return true;
        });

        steps->add("the core resizes the window", [&, allocation] {
          if (settle++ == 0) {
            core.executor().post([&] { hostWindow.setSize({1000, 700}); });
          }
          return allocation() == std::pair{1000, 700} && resizeNotices > 0;
        });

        steps->add("the window does not shrink below 900 x 560", [&, window, allocation] {
          if (!shrinkAsked) {
            shrinkAsked = true;
            gtk_window_resize(window, 400, 300);
            return false;
          }
          const auto [w, h] = allocation();
          if (w == 1000 && h == 700) return false;  // not applied yet
          check(w == 900 && h == 560, "smallest window is " + std::to_string(w) + "x" +
                                          std::to_string(h) + ", expected 900x560");
          check(!noticeOffThread, "resize notices arrive on the app thread");
          return true;
        });

        steps->add("a file dropped from outside reaches the core", [&, view] {
          if (!drag) {
            gchar* fileUri = g_filename_to_uri(dropped.c_str(), nullptr, nullptr);
            const std::string uri = fileUri ? fileUri : "";
            g_free(fileUri);
            drag = std::make_unique<FakeFileDrag>(
                std::vector<std::string>{uri, "https://example.com/not-a-file.pdf"});
            drag->moveTo(GTK_WIDGET(view), 300, 200);
            return false;
          }
          dragEvents(*events, drags);
          if (drags.size() == 1 && drags[0]["type"] == "enter") {
            drag->moveTo(GTK_WIDGET(view), 310, 205);
            drag->drop();
            drags.push_back(nullptr);  // marks the drop as sent
          }
          if (drags.empty() || drags.back().is_null() || drags.back()["type"] != "drop") {
            return false;
          }
          std::vector<Json> phases;
          for (const Json& d : drags) {
            if (!d.is_null()) phases.push_back(d);
          }
          const Json paths = {dropped.string()};
          check(
              phases.front() ==
                  Json{{"type", "enter"}, {"paths", paths}, {"position", {{"x", 300}, {"y", 200}}}},
              "enter event: " + phases.front().dump());
          check(
              phases.back() ==
                  Json{{"type", "drop"}, {"paths", paths}, {"position", {{"x", 310}, {"y", 205}}}},
              "drop event: " + phases.back().dump());
          for (size_t i = 1; i + 1 < phases.size(); ++i) {
            check(phases[i]["type"] == "over", "between enter and drop only moves");
          }
          check(allowList.allows(dropped.string()), "the dropped file is allowed");
          check(!allowList.allows((elsewhere.path() / "other.pdf").string()),
                "its neighbours are not");
          drag.reset();
          return true;
        });

        steps->add("the view stays on the bridge's origin", [&, view] {
          if (homeUri.empty()) {
            homeUri = webkit_web_view_get_uri(view);
            const std::string away = "http://127.0.0.1:" + std::to_string(otherPort) + "/";
            const std::string script =
                "window.open('" + away + "'); location.href = '" + away + "'; true";
            webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                                nullptr, nullptr);
            return false;
          }
          // Once the page answers again, a navigation that went through would have asked the
          // other site for its page already.
          if (!stillHome.poll(view, "!!document.querySelector('[data-testid=\"sidebar\"]')") ||
              ++homeTicks < 5) {
            return false;
          }
          check(otherSiteHits == 0, "the other site was never loaded");
          check(kesto::gtkwin::originOf(webkit_web_view_get_uri(view)) ==
                    kesto::gtkwin::originOf(homeUri),
                std::string("still on the bridge: ") + webkit_web_view_get_uri(view));
          return true;
        });

        // A second start of the program asks the core's window to come forward; a hidden
        // window shows again.
        steps->add("a hidden window comes back when asked to the front", [&, window] {
          if (!presentAsked) {
            presentAsked = true;
            gtk_widget_hide(GTK_WIDGET(window));
            core.executor().post([&] { hostWindow.present(); });
            return false;
          }
          return gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE;
        });

        steps->start();
      });
  steps.reset();

  check(code == 0, "the window run ended with " + std::to_string(code));
  check(fs::exists(data.path() / "kesto.db"), "the data directory holds kesto.db");
  bridge.stop();
  otherSite.stop();
  otherThread.join();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <screenshot.png>\n", argv[0]);
    return 2;
  }
  checkUriHelpers();
  checkDropTracker();
  try {
    runWindowScenario(argv[1]);
  } catch (const std::exception& e) {
    check(false, std::string("window scenario failed: ") + e.what());
  }
  if (!gFailures.empty()) {
    std::fprintf(stderr, "%zu check(s) failed\n", gFailures.size());
    return 1;
  }
  std::printf("window smoke test passed\n");
  return 0;
}
