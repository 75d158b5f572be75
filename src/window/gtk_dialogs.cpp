/*
 * Shows native file choosers and message boxes on the GTK main thread and posts the answers to the
 * core's executor. Each request wraps its callback in a shared Reply, queues a closure through the
 * main loop gate, and hands the reply to the dialog object when that closure runs. The response
 * handler sends the user's answer; if the last holder lets go first, the Reply destructor sends
 * the fallback. Replies and queued closures keep a plain pointer to GtkDialogs, so it must outlive
 * them.
 */
#include "src/window/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <cctype>
#include <memory>

#include "common/executor.h"
#include "common/config.h"
#include "common/log.h"
#include "src/allow_list.h"
#include "src/window/glib_ptr.h"
#include "src/window/main_window.h"

namespace kesto {
namespace {

// One dialog's answer. Sent once, through `deliver`; a reply dropped unanswered (the dialog
// vanished with the window, or never got to show) sends its fallback, so the core always
// hears back.
template <class T>
class Reply {
 public:
  using Deliver = std::function<void(std::function<void()>)>;
  Reply(Deliver deliver, std::function<void(T)> done, T fallback)
      : deliver_(std::move(deliver)), done_(std::move(done)), fallback_(std::move(fallback)) {}
  // Runs on whichever thread drops the last holder: the caller's when the gate refuses the work,
  // or the main thread when a dialog object is finalized.
  ~Reply() {
    if (!sent_) send(std::move(fallback_));
  }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  // The flag is set before delivering, which turns later calls into no-ops, the destructor's check
  // included. The closure is mutable because it moves the value into `done`, so it is good for one
  // run.
  void send(T value) {
    if (sent_) return;
    sent_ = true;
    deliver_(
        [done = std::move(done_), value = std::move(value)]() mutable { done(std::move(value)); });
  }

 private:
  Deliver deliver_;
  std::function<void(T)> done_;
  T fallback_;
  bool sent_ = false;
};

// Shared rather than unique because std::function needs copyable closures, and both the queued
// closure and the dialog hold the reply.
template <class T>
using ReplyPtr = std::shared_ptr<Reply<T>>;

// Ties a reply to a dialog object: it lives as long as the object does.
template <class T>
ReplyPtr<T>* attachReply(gpointer object, ReplyPtr<T> reply) {
  // A heap copy, so that signal handlers can take it as plain user data. The object owns it from
  // here and deletes it at finalization; nobody else may.
  auto* holder = new ReplyPtr<T>(std::move(reply));
  g_object_set_data_full(G_OBJECT(object), "kesto-reply", holder,
                         [](gpointer data) { delete static_cast<ReplyPtr<T>*>(data); });
  return holder;
}

// Called inside the queued closure, so a window that closed after the request yields null and the
// dialog opens without a parent.
GtkWindow* parentWindow(const std::function<MainWindow*()>& parent) {
  MainWindow* main = parent ? parent() : nullptr;
  return main ? main->window() : nullptr;
}

void addFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& extension : f.extensions) {
      gtk_file_filter_add_pattern(filter, extensionPattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

std::vector<std::string> chosenPaths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* n = names; n; n = n->next) {
    if (n->data) paths.emplace_back(static_cast<const char*>(n->data));
  }
  g_slist_free_full(names, g_free);
  return paths;
}

}  // namespace

// Expects the extension without a leading dot, since "*." is already there: "7z" becomes "*.7[zZ]"
// and "tar.gz" becomes "*.[tT][aA][rR].[gG][zZ]". An empty extension gives "*.", which matches
// only names that end in a dot.
std::string extensionPattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    // The character functions take only unsigned char values or EOF; a negative char from a
    // non-ASCII name would be undefined behaviour.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // A literal glob character: wrap it so it matches only itself.
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

GtkDialogs::GtkDialogs(gtkwin::MainLoopGate& gate, AllowList& allowList,
                       std::function<MainWindow*()> parent)
    : gate_(gate), allowList_(allowList), parent_(std::move(parent)) {}

// Without an executor the closure is discarded and `done` never runs, so setExecutor() must come
// before the first answer.
void GtkDialogs::answer(std::function<void()> deliver) {
  Executor* executor = executor_.load();
  if (!executor) {
    log::line("A dialog answer was dropped: the window is not attached to the core");
    return;
  }
  executor->post(std::move(deliver));
}

void GtkDialogs::showOnMainThread(std::function<void()> show) {
  // When the work cannot run, dropping it drops the reply it holds, which answers "cancelled".
  if (!gate_.post(std::move(show))) log::line("A dialog was not shown: the window is closed");
}

void GtkDialogs::open(bool multiple, std::vector<FileFilter> filters,
                      std::function<void(std::vector<std::string>)> done) {
  auto reply = std::make_shared<Reply<std::vector<std::string>>>(
      [this](std::function<void()> d) { answer(std::move(d)); }, std::move(done),
      std::vector<std::string>{});
  showOnMainThread([this, reply, multiple, filters = std::move(filters)] {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(multiple ? "Open Files" : "Open File", parentWindow(parent_),
                                    GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
    addFilters(GTK_FILE_CHOOSER(chooser), filters);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // Once this closure is destroyed, the chooser's copy is what keeps the reply alive while the
    // user decides.
    auto* holder = attachReply(chooser, reply);
    g_signal_connect(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
          auto* self = static_cast<GtkDialogs*>(g_object_get_data(G_OBJECT(d), "kesto-dialogs"));
          std::vector<std::string> paths;
          if (response == GTK_RESPONSE_ACCEPT) {
            paths = chosenPaths(GTK_FILE_CHOOSER(d));
            // A path that the allow list refuses is only logged and stays in the answer. The list
            // is updated before send(), because the core may use the paths as soon as it has them.
            for (const std::string& p : paths) {
              if (!self->allowList_.addFile(p)) {
                log::line("A picked file could not be allowed: " + p);
              }
            }
          }
          (*static_cast<ReplyPtr<std::vector<std::string>>*>(data))->send(paths);
          g_object_unref(d);  // the reference taken when showing
        }),
        holder);
    // Must be set before the chooser is shown, since the response handler uses this pointer
    // without a null check.
    g_object_set_data(G_OBJECT(chooser), "kesto-dialogs", this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  });
}

// The answer is nullopt on cancel, and also when GTK accepts but has no local file name to give.
void GtkDialogs::save(std::string defaultName, std::vector<FileFilter> filters, std::string title,
                      std::function<void(std::optional<std::string>)> done) {
  auto reply = std::make_shared<Reply<std::optional<std::string>>>(
      [this](std::function<void()> d) { answer(std::move(d)); }, std::move(done), std::nullopt);
  showOnMainThread([this, reply, defaultName = std::move(defaultName), filters = std::move(filters),
                    title = std::move(title)] {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        title.empty() ? "Save File" : title.c_str(), parentWindow(parent_),
        GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    addFilters(fc, filters);
    if (!defaultName.empty()) gtk_file_chooser_set_current_name(fc, defaultName.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    auto* holder = attachReply(chooser, reply);
    g_object_set_data(G_OBJECT(chooser), "kesto-dialogs", this);
    g_signal_connect(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
          auto* self = static_cast<GtkDialogs*>(g_object_get_data(G_OBJECT(d), "kesto-dialogs"));
          std::optional<std::string> path;
          if (response == GTK_RESPONSE_ACCEPT) {
            gtkwin::GCharPtr name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d)));
            if (name) {
              path = name.get();
              if (!self->allowList_.addFile(*path)) {
                log::line("A chosen file could not be allowed: " + *path);
              }
            }
          }
          (*static_cast<ReplyPtr<std::optional<std::string>>*>(data))->send(path);
          g_object_unref(d);  // the reference taken when showing
        }),
        holder);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  });
}

namespace {

// A modal message box with the product's title; `reply` gets whether OK was pressed.
void showMessageBox(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons,
                    const std::string& text, ReplyPtr<bool> reply) {
  // The text goes through "%s" because GTK reads this argument as a printf format, and a message
  // such as "50% done" would be misread. If the parent is destroyed, the box goes with it without
  // a response, and the released reply sends its fallback.
  GtkWidget* box = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type, buttons,
      "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), kProductName);
  auto* holder = attachReply(box, std::move(reply));
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     (*static_cast<ReplyPtr<bool>*>(data))->send(response == GTK_RESPONSE_OK);
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   holder);
  gtk_widget_show(box);
}

}  // namespace

// Only the OK button gives true; Cancel, closing the box, losing the parent and never showing all
// give false.
void GtkDialogs::confirm(std::string message, std::function<void(bool)> done) {
  auto reply = std::make_shared<Reply<bool>>(
      [this](std::function<void()> d) { answer(std::move(d)); }, std::move(done), false);
  showOnMainThread([this, reply, message = std::move(message)] {
    showMessageBox(parentWindow(parent_), GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, message,
                   reply);
  });
}

// Reuses the boolean reply and throws its value away: OK, a closed box and a box that never showed
// all lead to the same call of `done`.
void GtkDialogs::message(std::string message, std::function<void()> done) {
  auto reply =
      std::make_shared<Reply<bool>>([this](std::function<void()> d) { answer(std::move(d)); },
                                    [done = std::move(done)](bool) { done(); }, false);
  showOnMainThread([this, reply, message = std::move(message)] {
    showMessageBox(parentWindow(parent_), GTK_MESSAGE_INFO, GTK_BUTTONS_OK, message, reply);
  });
}

}  // namespace kesto
