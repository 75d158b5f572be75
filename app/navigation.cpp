#include "app/navigation.h"

#include <array>

namespace kesto {
namespace {
constexpr std::array<std::pair<PageId, std::string_view>, 5> kPages{{
    {PageId::Dashboard, "dashboard"},
    {PageId::Transactions, "transactions"},
    {PageId::Import, "import"},
    {PageId::Categories, "categories"},
    {PageId::Settings, "settings"},
}};
}  // namespace

std::string_view pageIdText(PageId page) {
  for (const auto& [id, text] : kPages) {
    if (id == page) return text;
  }
  return "dashboard";
}

std::optional<PageId> parsePageId(std::string_view text) {
  for (const auto& [id, name] : kPages) {
    if (name == text) return id;
  }
  return std::nullopt;
}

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

Json Navigation::toJson() const {
  Json history = Json::array();
  for (PageId p : history_) history.push_back(pageIdText(p));
  return {{"activePage", pageIdText(active_)}, {"pageHistory", std::move(history)}};
}

}  // namespace kesto
