/*
 * Builds the GTK window with its WebKit view and keeps the view on the application's own pages.
 * The constructor creates both and connects the signal handlers; load() records the origin and
 * start address that the navigation check and the crash handler later rely on. Destruction can
 * begin with GTK, through onDestroy(), or with the C++ destructor, and open_ tells the two apart.
 * The object holds its own references to both widgets, so its pointers stay valid after GTK
 * destroys the window.
 */
#include "src/window/main_window.h"

#include <array>
#include <vector>

#include "common/config.h"
#include "common/error.h"
#include "common/log.h"
#include "src/window/file_drop.h"
#include "src/window/window_urls.h"

namespace kesto {
namespace {

// The page's own background: shown before its first paint and wherever it does not paint.
constexpr GdkRGBA kBackground{10 / 255.0, 10 / 255.0, 10 / 255.0, 1.0};
// The same colour as kBackground: hex 0a is 10, the numerator used there. Change both together, or
// the window and the view show different shades.
constexpr const char* kWindowCss = "window { background-color: #0a0a0a; }";
// A crashing page is reloaded, but not forever.
constexpr int kMaxReloadsAfterCrash = 3;

// A stylesheet that fails to load costs only the background colour: the error is logged and
// construction goes on. The dark theme preference is set on the shared GtkSettings, so it is not
// limited to this window.
void applyDarkWindowStyle(GtkWidget* window) {
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  }
  gtkwin::GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  GError* error = nullptr;
  if (!gtk_css_provider_load_from_data(css.get(), kWindowCss, -1, &error)) {
    log::error("Failed to style the window:", error ? error->message : "unknown error");
    g_clear_error(&error);
    return;
  }
  // The style context takes its own reference, so the provider outlives the local pointer.
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void configureSettings(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // Plugins are gone from this WebKit generation; nothing to switch off for them.
}

// An action not named here, including that of a custom item, counts as not editing, and
// onContextMenu() removes its entry.
bool isEditingAction(WebKitContextMenuAction action) {
  static constexpr std::array kKept = {
      WEBKIT_CONTEXT_MENU_ACTION_CUT,
      WEBKIT_CONTEXT_MENU_ACTION_COPY,
      WEBKIT_CONTEXT_MENU_ACTION_PASTE,
      WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
      WEBKIT_CONTEXT_MENU_ACTION_DELETE,
      WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
      WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
      WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
      WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
      WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
      WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
      WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
      WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
      WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
  };
  for (WebKitContextMenuAction kept : kKept) {
    if (action == kept) return true;
  }
  return false;
}

}  // namespace

MainWindow::MainWindow() {
  // GTK holds its own reference to a toplevel until it is destroyed; this extra one keeps the
  // pointer usable afterwards, as the destructor needs.
  window_ = gtkwin::refObject(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (!window_) throw Error("The main window could not be created");
  GtkWindow* window = GTK_WINDOW(window_.get());
  gtk_window_set_title(window, kProductName);
  gtk_window_set_default_size(window, kDefaultWidth, kDefaultHeight);
  // With GDK_HINT_MIN_SIZE as the mask, only the minimum fields are read; the zeros elsewhere have
  // no effect.
  GdkGeometry minimum{};
  minimum.min_width = kMinWidth;
  minimum.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_NORMAL);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  applyDarkWindowStyle(window_.get());

  // An ephemeral context: the page keeps nothing on disk; everything it shows comes from the core.
  gtkwin::GObjectPtr<WebKitWebContext> context(webkit_web_context_new_ephemeral());
  if (!context) throw Error("The web view could not be created");
  GtkWidget* view = webkit_web_view_new_with_context(context.get());
  if (!view) throw Error("The web view could not be created");
  // The view starts with a floating reference. refObject() adds one for view_, and
  // gtk_container_add() below sinks the floating one for the window.
  view_ = gtkwin::refObject(WEBKIT_WEB_VIEW(view));
  configureSettings(view_.get());
  webkit_web_view_set_background_color(view_.get(), &kBackground);
  gtk_container_add(GTK_CONTAINER(window), view);

  g_signal_connect(window_.get(), "destroy", G_CALLBACK(onDestroy), this);
  g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_.get(), "context-menu", G_CALLBACK(onContextMenu), this);
  g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
}

MainWindow::~MainWindow() {
  // The drop handler holds a plain pointer to the view, so it goes first. Disconnecting before
  // gtk_widget_destroy() keeps onDestroy() from running on an object already being destroyed,
  // which also means that onClosed_ is not called on this path.
  drops_.reset();
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  if (open_) gtk_widget_destroy(window_.get());
}

void MainWindow::acceptFileDrops(EventBus& events, AllowList& allowList) {
  drops_ = std::make_unique<gtkwin::FileDropHandler>(GTK_WIDGET(view_.get()), events, allowList);
}

void MainWindow::load(const std::string& startUrl) {
  // Set before loading starts, since onDecidePolicy() compares even the first navigation with
  // origin_.
  origin_ = gtkwin::originOf(startUrl);
  // The address itself is not logged: its fragment holds the page's token.
  if (origin_.empty()) throw Error("The page address has no web origin");
  startUrl_ = startUrl;
  webkit_web_view_load_uri(view_.get(), startUrl_.c_str());
}

void MainWindow::show() {
  if (open_) gtk_widget_show_all(window_.get());
}

void MainWindow::close() {
  // GTK delivers the close request from the main loop, so open_ is still true when this returns;
  // onDestroy() clears it later.
  if (open_) gtk_window_close(GTK_WINDOW(window_.get()));
}

void MainWindow::onDestroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  w->open_ = false;
  w->drops_.reset();
  // The callback runs from a local and comes last, so no member is used after it.
  if (auto closed = std::move(w->onClosed_)) closed();
}

gboolean MainWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) {
  // Returning TRUE tells WebKit that the decision has been made here; FALSE leaves it to WebKit's
  // default handling.
  auto* w = static_cast<MainWindow*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A missing URI is refused just like one from another origin.
      if (uri && gtkwin::isSameOrigin(uri, w->origin_)) {
        webkit_policy_decision_use(decision);
      } else {
        log::line(std::string("Refused navigation away from the application: ") + (uri ? uri : ""));
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // The program has one window; outward links go through the core's opener.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // Nothing is ever downloaded into the view.
      if (!webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

gboolean MainWindow::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                   WebKitHitTestResult*, gpointer) {
  // Only editing commands: page navigation, reloading and "open in new window" make no sense
  // in an application window.
  std::vector<WebKitContextMenuItem*> drop;
  // Entries are gathered first and removed afterwards, because removing one while walking would
  // change the list under the loop. From Back, a separator and Copy, only Copy stays; from Back
  // and Reload nothing is left, and the menu is suppressed.
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    if (webkit_context_menu_item_is_separator(entry) ||
        !isEditingAction(webkit_context_menu_item_get_stock_action(entry))) {
      drop.push_back(entry);
    }
  }
  for (WebKitContextMenuItem* entry : drop) webkit_context_menu_remove(menu, entry);
  return webkit_context_menu_get_n_items(menu) == 0;  // TRUE: show no menu at all
}

void MainWindow::onWebProcessTerminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  // The process was ended on request, so this is neither counted nor followed by a reload.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const char* why =
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed";
  // From a count of 0, the first three failures reload the page (counts 0, 1 and 2), and the
  // fourth finds 3 and stops. Crashes and memory overruns share the counter.
  if (w->reloadsAfterCrash_ >= kMaxReloadsAfterCrash) {
    log::line(std::string("The page's web process ") + why + "; not reloading again");
    return;
  }
  ++w->reloadsAfterCrash_;
  log::line(std::string("The page's web process ") + why + "; reloading");
  // The page took its token out of the address it shows, so a plain reload would come back
  // without it: load the start address again.
  webkit_web_view_load_uri(view, w->startUrl_.c_str());
}

}  // namespace kesto
