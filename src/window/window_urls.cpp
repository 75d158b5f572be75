/*
 * Turns URI text into an origin string that can be compared or into local file paths. GLib does
 * the parsing, and text it rejects yields an empty origin or is left out of the paths instead of
 * throwing.
 */
#include "src/window/window_urls.h"

#include <glib.h>

#include "src/window/glib_ptr.h"

namespace kesto::gtkwin {

std::string originOf(const std::string& uri) {
  GError* error = nullptr;
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, &error);
  if (!parsed) {
    g_clear_error(&error);
    return {};
  }
  std::string origin;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  if (scheme && host && *host) {
    GCharPtr lowerScheme(g_ascii_strdown(scheme, -1));
    GCharPtr lowerHost(g_ascii_strdown(host, -1));
    const std::string s = lowerScheme.get();
    int port = g_uri_get_port(parsed);
    // GUri gives -1 when no port is written. Other schemes briefly get 80 too, but the next test
    // drops them.
    if (port == -1) port = s == "https" ? 443 : 80;
    if (s == "http" || s == "https") {
      const std::string h = lowerHost.get();
      // GUri drops the brackets of an IPv6 literal.
      const bool ipv6 = h.find(':') != std::string::npos;
      // Without brackets the port would run into the address: host ::1 with port 80 becomes
      // [::1]:80.
      origin = s + "://" + (ipv6 ? "[" + h + "]" : h) + ":" + std::to_string(port);
    }
  }
  // The GUri is released by hand, so an early return added above must release it too.
  g_uri_unref(parsed);
  return origin;
}

bool isSameOrigin(const std::string& uri, const std::string& origin) {
  // The empty check matters because originOf also returns empty for text it cannot parse, and two
  // empty strings would compare equal.
  return !origin.empty() && originOf(uri) == origin;
}

std::vector<std::string> localPathsFromUris(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const std::string& uri : uris) {
    GError* error = nullptr;
    gchar* hostname = nullptr;
    GCharPtr path(g_filename_from_uri(uri.c_str(), &hostname, &error));
    // Takes ownership of the host name before the failure check, so both paths free it.
    GCharPtr host(hostname);
    if (!path) {
      g_clear_error(&error);
      continue;
    }
    // file://otherhost/... names a file on another machine; "localhost" and this machine's
    // own name are local.
    if (host && g_ascii_strcasecmp(host.get(), "localhost") != 0 &&
        g_ascii_strcasecmp(host.get(), g_get_host_name()) != 0) {
      continue;
    }
    paths.emplace_back(path.get());
  }
  return paths;
}

}  // namespace kesto::gtkwin
