#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/json.h"

namespace kesto::gtkwin {

struct DropPoint {
  double x = 0;  // physical pixels of the window's content
  double y = 0;
};

// Turns the toolkit's drag signals for a file drag into the page's "drag" events:
// {"type": "enter", "paths", "position"}, {"type": "over", "position"},
// {"type": "drop", "paths", "position"} and {"type": "leave"}.
//
// The dragged URIs are only known once the toolkit has fetched them, so the first motion and
// the drop each ask the caller to fetch data, and uris() delivers it in the order asked. The
// toolkit also signals a leave right before every drop; a leave therefore waits for
// flushLeave() (called once the current event is handled) and a drop cancels it.
// Not thread-safe: the window's main thread only.
class DropTracker {
 public:
  using Publish = std::function<void(Json data)>;
  using AddDropped = std::function<void(const std::vector<std::string>& paths)>;

  DropTracker(Publish publish, AddDropped addDropped);

  // The pointer moved over the view. True when the caller must fetch the dragged URIs.
  bool motion(DropPoint position);
  // The drag left the view (or is about to drop). True when flushLeave() must be scheduled.
  bool leave();
  // Publishes a leave that no drop followed.
  void flushLeave();
  // The user dropped. Always true: the caller must fetch the dropped URIs.
  bool drop(DropPoint position);

  enum class Answer { None, DropAccepted, DropRefused };
  // The URIs fetched after motion() or drop(), in the order they were asked for. For a drop,
  // the local paths join the allow list before the event goes out; a drop with no local file
  // is refused and ends the drag with a leave.
  Answer uris(const std::vector<std::string>& uris);

  // True while a data request of this tracker is outstanding.
  bool awaitingData() const { return !requests_.empty(); }

 private:
  enum class Request { Enter, Drop };
  void endDrag();
  static Json positionJson(DropPoint p);

  Publish publish_;
  AddDropped addDropped_;
  bool inDrag_ = false;
  bool enterPublished_ = false;
  bool leavePending_ = false;
  DropPoint position_;
  std::deque<Request> requests_;
};

}  // namespace kesto::gtkwin
