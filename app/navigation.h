#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace kesto {

enum class PageId { Dashboard, Transactions, Import, Categories, Settings };

std::string_view pageIdText(PageId page);
std::optional<PageId> parsePageId(std::string_view text);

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
  Json toJson() const;

 private:
  PageId active_ = PageId::Dashboard;
  std::deque<PageId> history_;
};

}  // namespace kesto
