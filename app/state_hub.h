#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/events.h"
#include "common/json.h"

namespace kesto {

// The central state's named areas as the page sees them. Each area gives its JSON snapshot
// (camelCase fields); after every app-thread task the hub sends a "state" event for each
// area whose snapshot changed. Used on the app thread only.
class StateHub {
 public:
  explicit StateHub(EventBus& events) : events_(events) {}
  using Snapshot = std::function<Json()>;
  void addArea(const std::string& name, Snapshot snapshot);
  bool hasArea(const std::string& name) const;
  Json area(const std::string& name) const;  // throws kesto::Error for an unknown area
  Json all() const;
  // Sends { "area", "value" } for every area that changed since the last call.
  void publishChanges();

 private:
  struct Area {
    Snapshot snapshot;
    std::string lastSent;
  };
  EventBus& events_;
  std::map<std::string, Area> areas_;
};

}  // namespace kesto
