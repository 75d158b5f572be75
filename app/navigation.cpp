/*
 * Keeps the active page and a bounded back stack: moving to another page stores the one left,
 * going back restores it without storing anything.
 */
#include "app/navigation.h"

namespace kesto {

void Navigation::setActivePage(PageId page) {
  if (page == active_) return;
  history_.push_back(active_);
  while (history_.size() > kMaxHistory) history_.pop_front();
  active_ = page;
}

void Navigation::goBack() {
  if (history_.empty()) return;
  active_ = history_.back();
  history_.pop_back();
}

NavigationState Navigation::state() const {
  return {active_, {history_.begin(), history_.end()}};
}

}  // namespace kesto
