/*
 * Builds the run-time configuration from environment variables, with built-in defaults behind
 * them. Every lookup goes through env(), which treats an empty variable like an unset one. The
 * port and the credential store are checked here, so a bad value stops with an error that names
 * the variable.
 */
#include "common/config.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "common/error.h"

#ifndef KESTO_DEFAULT_UPDATE_ENDPOINT
// Used when the build does not define its own value; the update endpoint is then empty unless the
// environment sets one.
#define KESTO_DEFAULT_UPDATE_ENDPOINT ""
#endif
#ifndef KESTO_DEFAULT_UPDATE_PUBKEY
#define KESTO_DEFAULT_UPDATE_PUBKEY ""
#endif

namespace kesto {
namespace {

std::string env(const char* name, std::string_view fallback = {}) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::string(fallback);
}

std::filesystem::path homeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  // Without HOME, the user database entry for the real user id is used.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  throw Error("Could not determine the home folder");
}

}  // namespace

std::filesystem::path defaultDataDir() {
  const std::string xdg = env("XDG_DATA_HOME");
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (!xdg.empty() && xdg.front() == '/') return std::filesystem::path(xdg) / kAppIdentifier;
  return homeDir() / ".local" / "share" / kAppIdentifier;
}

Config Config::fromEnvironment() {
  Config c;
  const std::string dir = env("KESTO_DATA_DIR");
  // Made absolute at once, so a later change of working directory does not move the data.
  c.dataDir = dir.empty() ? defaultDataDir() : std::filesystem::absolute(dir);

  const std::string port = env("KESTO_PORT", "0");
  char* end = nullptr;
  const long value = std::strtol(port.c_str(), &end, 10);
  // Rejects text without a number, trailing characters as in "80x", and values out of range;
  // strtol caps a number too large for long, which then fails the range test.
  if (end == port.c_str() || *end != '\0' || value < 0 || value > 65535) {
    throw Error("KESTO_PORT must be a port number from 0 to 65535, not \"" + port + "\"");
  }
  c.port = static_cast<int>(value);

  const bool hasDisplay = !env("DISPLAY").empty() || !env("WAYLAND_DISPLAY").empty();
  // Only the exact text "1" counts; "true" does not switch the window off.
  c.noWindow = env("KESTO_NO_WINDOW") == "1" || !hasDisplay;
  c.anthropicBaseUrl = env("KESTO_ANTHROPIC_BASE_URL", "https://api.anthropic.com");
  c.frankfurterBaseUrl = env("KESTO_FRANKFURTER_BASE_URL", "https://api.frankfurter.dev/v1");
  c.updateEndpoint = env("KESTO_UPDATE_ENDPOINT", KESTO_DEFAULT_UPDATE_ENDPOINT);
  c.updatePubkey = env("KESTO_UPDATE_PUBKEY", KESTO_DEFAULT_UPDATE_PUBKEY);
  c.updateNoticeUrl = env("KESTO_UPDATE_NOTICE_URL");
  c.feedbackUrl = env("KESTO_FEEDBACK_URL");
  c.credentialStore = env("KESTO_CREDENTIAL_STORE", "secret-service");
  if (c.credentialStore != "secret-service" && c.credentialStore != "memory") {
    throw Error("KESTO_CREDENTIAL_STORE must be \"secret-service\" or \"memory\"");
  }
  return c;
}

}  // namespace kesto
