#pragma once

#include <deque>

#include "app/contract/shell.h"

namespace kesto {

// The `navigation` area: the active page and the history the back button walks.
class Navigation {
 public:
  static constexpr size_t kMaxHistory = 20;

  // A different page pushes the active one onto the history (keeping the newest 20).
  void setActivePage(PageId page);
  void navigateWithoutHistory(PageId page) { active_ = page; }
  // Pops the newest history entry and makes it active; an empty history does nothing.
  void goBack();

  PageId activePage() const { return active_; }
  const std::deque<PageId>& pageHistory() const { return history_; }
  NavigationState state() const;

 private:
  PageId active_ = PageId::Dashboard;
  std::deque<PageId> history_;
};

}  // namespace kesto
