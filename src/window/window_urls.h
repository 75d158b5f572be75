#pragma once

#include <string>
#include <vector>

namespace kesto::gtkwin {

// "scheme://host:port" of an absolute http(s) URI, lower case, with the default port filled
// in; empty when the URI has no such origin (file:, about:, data:, malformed text).
std::string originOf(const std::string& uri);

// True when `uri` belongs to `origin` (as returned by originOf). An empty origin matches
// nothing.
bool isSameOrigin(const std::string& uri, const std::string& origin);

// Local file paths of dropped URIs (text/uri-list entries), in the order given. Entries that
// are not local files (http:, a file: URI with a remote host, malformed text) are skipped.
std::vector<std::string> localPathsFromUris(const std::vector<std::string>& uris);

}  // namespace kesto::gtkwin
