/*
 * Polls the snapshot function of each area and sends the page just the areas that changed, judged
 * by comparing JSON text with the text last sent. The reading paths all go through read, which
 * falls back to that text when a snapshot throws. Only addArea and publishChanges store lastSent,
 * so a call to area or all never hides a change from the next publishChanges.
 */
#include "app/state_hub.h"

#include <exception>

#include "common/error.h"
#include "common/log.h"

namespace kesto {

void StateHub::addArea(const std::string& name, Snapshot snapshot) {
  if (areas_.count(name) > 0) throw Error("State area added twice: " + name);
  Area& area = areas_[name];
  area.snapshot = std::move(snapshot);
  // The value at registration becomes the baseline without an event. If this read fails, lastSent
  // stays empty and the first good read is sent.
  if (const auto value = read(name, area)) area.lastSent = toJsonText(*value);
}

bool StateHub::hasArea(const std::string& name) const {
  return areas_.count(name) > 0;
}

std::vector<std::string> StateHub::names() const {
  std::vector<std::string> out;
  for (const auto& entry : areas_) out.push_back(entry.first);
  return out;
}

std::optional<Json> StateHub::read(const std::string& name, const Area& area) {
  try {
    Json value = area.snapshot();
    area.failing = false;
    return value;
  } catch (const std::exception& e) {
    // Logged at the first failure of a run; a good read clears the flag, so a later failure is
    // logged again.
    if (!area.failing) log::error("[State] The \"" + name + "\" area could not be read:", e.what());
    area.failing = true;
    area.failure = e.what();
  }
  if (area.lastSent.empty()) return std::nullopt;
  return Json::parse(area.lastSent);
}

Json StateHub::area(const std::string& name) const {
  const auto it = areas_.find(name);
  if (it == areas_.end()) throw Error("Unknown state area: " + name);
  std::optional<Json> value = read(name, it->second);
  if (!value) throw Error("The state area " + name + " could not be read: " + it->second.failure);
  return std::move(*value);
}

Json StateHub::all() const {
  Json out = Json::object();
  for (const auto& [name, area] : areas_) {
    if (std::optional<Json> value = read(name, area)) out[name] = std::move(*value);
  }
  return out;
}

void StateHub::publishChanges() {
  for (auto& [name, area] : areas_) {
    std::optional<Json> value = read(name, area);
    if (!value) continue;
    // Replaced rather than thrown: a text that is not UTF-8 reaches the page as U+FFFD.
    std::string text = toJsonText(*value);
    if (text == area.lastSent) continue;
    area.lastSent = std::move(text);
    events_.publish("state", Json{{"area", name}, {"value", std::move(*value)}});
  }
}

}  // namespace kesto
