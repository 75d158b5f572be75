#pragma once

#include <gtk/gtk.h>

#include "src/window/drop_tracker.h"

namespace kesto {
class AllowList;
class EventBus;
}  // namespace kesto

namespace kesto::gtkwin {

// Native file drops on the web view. Files dragged in from outside the program are handled
// here rather than by the page's DOM: each phase becomes a "drag" event on the core's event
// bus, and dropped files join the allow list before the "drop" event goes out. Drags that
// start inside the page itself are left to the web view. Main thread only.
class FileDropHandler {
 public:
  FileDropHandler(GtkWidget* view, EventBus& events, AllowList& allowList);
  ~FileDropHandler();
  FileDropHandler(const FileDropHandler&) = delete;
  FileDropHandler& operator=(const FileDropHandler&) = delete;

 private:
  static gboolean onMotion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time,
                           gpointer self);
  static void onLeave(GtkWidget* view, GdkDragContext* context, guint time, gpointer self);
  static gboolean onDrop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time,
                         gpointer self);
  static void onDataReceived(GtkWidget* view, GdkDragContext* context, gint x, gint y,
                             GtkSelectionData* data, guint info, guint time, gpointer self);
  static gboolean onIdleLeave(gpointer self);

  bool isOutsideFileDrag(GdkDragContext* context) const;
  DropPoint physical(gint x, gint y) const;

  GtkWidget* view_;
  GtkTargetList* targets_;
  DropTracker tracker_;
  guint leaveSource_ = 0;
};

}  // namespace kesto::gtkwin
