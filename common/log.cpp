#include "common/log.h"

#include <cstdio>
#include <mutex>

namespace kesto::log {
namespace {
std::mutex gMutex;
Sink gSink;
}  // namespace

void line(std::string_view text) {
  std::lock_guard lock(gMutex);
  if (gSink) {
    gSink(std::string(text));
    return;
  }
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

void error(std::string_view message, std::string_view errorText) {
  std::string text(message);
  text += ' ';
  text += errorText;
  line(text);
}

Sink setSink(Sink sink) {
  std::lock_guard lock(gMutex);
  Sink previous = std::move(gSink);
  gSink = std::move(sink);
  return previous;
}

}  // namespace kesto::log
