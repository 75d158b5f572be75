/*
 * Connects GTK's drag signals on the view to the drop tracker, which decides what the page is
 * told. Motion and drop ask GTK for the URI list, which arrives later in onDataReceived and goes
 * to the tracker; its answer decides whether the drag is finished. Drags that start in the view
 * itself, or offer no URI list, are left to the view's own handling.
 */
#include "src/window/file_drop.h"

#include "app/events.h"
#include "src/allow_list.h"
#include "src/window/glib_ptr.h"

namespace kesto::gtkwin {
namespace {
constexpr const char* kUriList = "text/uri-list";
}

FileDropHandler::FileDropHandler(GtkWidget* view, EventBus& events, AllowList& allowList)
    : view_(view),
      targets_(gtk_target_list_new(nullptr, 0)),
      tracker_(
          [&events](Json data) { events.publish("drag", std::move(data)); },
          [&allowList](const std::vector<std::string>& paths) { allowList.addDropped(paths); }) {
  gtk_target_list_add(targets_, gdk_atom_intern_static_string(kUriList), 0, 0);
  g_signal_connect(view_, "drag-motion", G_CALLBACK(onMotion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(onLeave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(onDrop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(onDataReceived), this);
}

FileDropHandler::~FileDropHandler() {
  // The signal handlers and the idle source all hold a raw pointer to this object, so both must be
  // gone before it is.
  g_signal_handlers_disconnect_by_data(view_, this);
  if (leaveSource_) g_source_remove(leaveSource_);
  gtk_target_list_unref(targets_);
}

bool FileDropHandler::isOutsideFileDrag(GdkDragContext* context) const {
  // The web view is its own drag source for text, links and images moved inside the page.
  if (gtk_drag_get_source_widget(context) == view_) return false;
  // GDK_NONE means the drag offers no URI list.
  return gtk_drag_dest_find_target(view_, context, targets_) != GDK_NONE;
}

DropPoint FileDropHandler::physical(gint x, gint y) const {
  // GTK reports logical pixels, the tracker wants physical ones: at scale 2, (100, 50) becomes
  // (200, 100).
  const int scale = gtk_widget_get_scale_factor(view_);
  return {static_cast<double>(x) * scale, static_cast<double>(y) * scale};
}

gboolean FileDropHandler::onMotion(GtkWidget* view, GdkDragContext* context, gint x, gint y,
                                   guint time, gpointer self) {
  auto* h = static_cast<FileDropHandler*>(self);
  if (!h->isOutsideFileDrag(context)) return FALSE;
  if (h->tracker_.motion(h->physical(x, y))) {
    gtk_drag_get_data(view, context, gdk_atom_intern_static_string(kUriList), time);
  }
  // Sent on every motion, without waiting for the URIs, so the source sees the copy accepted while
  // the data is still on its way.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;  // handled: the page's DOM does not see outside file drags
}

void FileDropHandler::onLeave(GtkWidget* view, GdkDragContext* context, guint, gpointer self) {
  auto* h = static_cast<FileDropHandler*>(self);
  if (!h->isOutsideFileDrag(context)) return;
  // Keeps the signal from the view's built-in handler, which was not shown this drag's motion
  // either.
  g_signal_stop_emission_by_name(view, "drag-leave");
  // A drop signals a leave first, within the same event: wait until that event is handled.
  if (h->tracker_.leave() && !h->leaveSource_) h->leaveSource_ = g_idle_add(onIdleLeave, h);
}

gboolean FileDropHandler::onIdleLeave(gpointer self) {
  auto* h = static_cast<FileDropHandler*>(self);
  // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first; the destructor would
  // otherwise remove an id that no longer exists.
  h->leaveSource_ = 0;
  h->tracker_.flushLeave();
  return G_SOURCE_REMOVE;
}

gboolean FileDropHandler::onDrop(GtkWidget* view, GdkDragContext* context, gint x, gint y,
                                 guint time, gpointer self) {
  auto* h = static_cast<FileDropHandler*>(self);
  if (!h->isOutsideFileDrag(context)) return FALSE;
  h->tracker_.drop(h->physical(x, y));
  gtk_drag_get_data(view, context, gdk_atom_intern_static_string(kUriList), time);
  return TRUE;
}

void FileDropHandler::onDataReceived(GtkWidget* view, GdkDragContext* context, gint, gint,
                                     GtkSelectionData* data, guint, guint time, gpointer self) {
  auto* h = static_cast<FileDropHandler*>(self);
  if (!h->tracker_.awaitingData() || gtk_drag_get_source_widget(context) == view) return;
  g_signal_stop_emission_by_name(view, "drag-data-received");

  std::vector<std::string> uris;
  // The length is negative when the fetch failed. The empty list still goes to the tracker, which
  // keeps its queue in step and lets a failed drop be refused.
  if (data && gtk_selection_data_get_length(data) >= 0) {
    GStrvPtr list(gtk_selection_data_get_uris(data));
    for (gchar** uri = list.get(); uri && *uri; ++uri) uris.emplace_back(*uri);
  }
  switch (h->tracker_.uris(uris)) {
    case DropTracker::Answer::DropAccepted:
      // The second flag is FALSE so that the source does not delete the files, as it would after a
      // move.
      gtk_drag_finish(context, TRUE, FALSE, time);
      break;
    case DropTracker::Answer::DropRefused:
      gtk_drag_finish(context, FALSE, FALSE, time);
      break;
    // The data belonged to a motion, so the drag goes on and must not be finished here.
    case DropTracker::Answer::None:
      break;
  }
}

}  // namespace kesto::gtkwin
