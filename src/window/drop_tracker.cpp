/*
 * Keeps the state of one drag and a queue of the data requests made for it. Motion and drop add to
 * the queue, and each delivery of URIs answers its oldest entry, so every request must get exactly
 * one uris() call, even an empty one.
 */
#include "src/window/drop_tracker.h"

#include "src/window/window_urls.h"

namespace kesto::gtkwin {

DropTracker::DropTracker(Publish publish, AddDropped addDropped)
    : publish_(std::move(publish)), addDropped_(std::move(addDropped)) {}

Json DropTracker::positionJson(DropPoint p) {
  return Json{{"x", p.x}, {"y", p.y}};
}

bool DropTracker::motion(DropPoint position) {
  // A leave not followed by a drop, and the pointer already back: finish the old drag first.
  if (leavePending_) flushLeave();
  position_ = position;
  if (!inDrag_) {
    inDrag_ = true;
    requests_.push_back(Request::Enter);
    return true;
  }
  // Until the enter is out, a move only updates position_, which the enter then carries.
  if (enterPublished_) publish_(Json{{"type", "over"}, {"position", positionJson(position)}});
  return false;
}

bool DropTracker::leave() {
  if (!inDrag_ || leavePending_) return false;
  leavePending_ = true;
  return true;
}

void DropTracker::flushLeave() {
  if (!leavePending_) return;
  leavePending_ = false;
  if (enterPublished_) publish_(Json{{"type", "leave"}});
  endDrag();
}

bool DropTracker::drop(DropPoint position) {
  leavePending_ = false;
  inDrag_ = true;
  position_ = position;
  // A drop made before the first data arrives leaves Enter, Drop in the queue: the first uris()
  // call publishes the enter, the second the drop.
  requests_.push_back(Request::Drop);
  return true;
}

DropTracker::Answer DropTracker::uris(const std::vector<std::string>& uris) {
  if (requests_.empty()) return Answer::None;
  const Request request = requests_.front();
  requests_.pop_front();
  const std::vector<std::string> paths = localPathsFromUris(uris);

  if (request == Request::Enter) {
    // The drag may have left, or dropped, before its data came.
    if (inDrag_ && !enterPublished_ && !leavePending_) {
      enterPublished_ = true;
      publish_(Json{{"type", "enter"}, {"paths", paths}, {"position", positionJson(position_)}});
    }
    return Answer::None;
  }

  if (paths.empty()) {
    // A page that never saw the enter gets no leave either.
    if (enterPublished_) publish_(Json{{"type", "leave"}});
    endDrag();
    return Answer::DropRefused;
  }
  addDropped_(paths);
  publish_(Json{{"type", "drop"}, {"paths", paths}, {"position", positionJson(position_)}});
  endDrag();
  return Answer::DropAccepted;
}

void DropTracker::endDrag() {
  inDrag_ = false;
  enterPublished_ = false;
  leavePending_ = false;
}

}  // namespace kesto::gtkwin
