#include "common/log.h"

#include <cstdio>
#include <mutex>

#include "common/text.h"

namespace kesto::log {
namespace {
std::mutex gMutex;
Sink gSink;
}  // namespace

void line(std::string_view text) {
  // A line may quote a file name or a stored text; its bytes are made valid UTF-8 so that
  // whatever reads the log (a terminal, a journal, a report) gets text.
  const std::string valid = toValidUtf8(text);
  std::lock_guard lock(gMutex);
  if (gSink) {
    gSink(valid);
    return;
  }
  std::fprintf(stderr, "%.*s\n", static_cast<int>(valid.size()), valid.data());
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
