#include "app/state_hub.h"

#include "common/error.h"

namespace kesto {

void StateHub::addArea(const std::string& name, Snapshot snapshot) {
  Area area{std::move(snapshot), {}};
  area.lastSent = area.snapshot().dump();
  if (!areas_.emplace(name, std::move(area)).second) throw Error("State area added twice: " + name);
}

bool StateHub::hasArea(const std::string& name) const {
  return areas_.count(name) > 0;
}

Json StateHub::area(const std::string& name) const {
  const auto it = areas_.find(name);
  if (it == areas_.end()) throw Error("Unknown state area: " + name);
  return it->second.snapshot();
}

Json StateHub::all() const {
  Json out = Json::object();
  for (const auto& [name, area] : areas_) out[name] = area.snapshot();
  return out;
}

void StateHub::publishChanges() {
  for (auto& [name, area] : areas_) {
    Json value = area.snapshot();
    std::string text = value.dump();
    if (text == area.lastSent) continue;
    area.lastSent = std::move(text);
    events_.publish("state", Json{{"area", name}, {"value", std::move(value)}});
  }
}

}  // namespace kesto
