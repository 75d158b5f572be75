#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/contract/record.h"
#include "app/events.h"
#include "common/json.h"

namespace kesto {

// The central state's named areas as the page sees them. Each area gives its JSON snapshot
// (camelCase fields); after every app-thread task the hub sends a "state" event for each
// area whose snapshot changed. An area whose snapshot fails is logged once and stands at the
// value last sent (or is left out until it can be read): one bad area never keeps the others
// from the page. Used on the app thread only.
class StateHub {
 public:
  explicit StateHub(EventBus& events) : events_(events) {}
  using Snapshot = std::function<Json()>;
  void addArea(const std::string& name, Snapshot snapshot);
  // A declared area (app/contract/): `snapshot` gives its `Area::State`.
  template <class Area, class Fn>
  void publish(Fn snapshot) {
    addArea(std::string(Area::name), [snapshot = std::move(snapshot)] {
      return contract::toJson<typename Area::State>(snapshot());
    });
    declared_.emplace(Area::name);
  }
  // The areas added through publish(), in sorted order.
  std::vector<std::string> declaredNames() const { return {declared_.begin(), declared_.end()}; }
  bool hasArea(const std::string& name) const;
  std::vector<std::string> names() const;
  // Throws kesto::Error for an unknown area, and for one that could never be read.
  Json area(const std::string& name) const;
  // Every area that can be shown.
  Json all() const;
  // Sends { "area", "value" } for every area that changed since the last call.
  void publishChanges();

 private:
  struct Area {
    Snapshot snapshot;
    std::string lastSent;  // the text of the value last sent; empty before the first
    mutable bool failing = false;
    mutable std::string failure;
  };
  // The area's snapshot, its last sent value when the snapshot fails, or none.
  static std::optional<Json> read(const std::string& name, const Area& area);
  EventBus& events_;
  std::map<std::string, Area> areas_;
  std::set<std::string> declared_;
};

}  // namespace kesto
