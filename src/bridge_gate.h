#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kesto {

// The checks every bridge request passes before routing. Pure functions, so they can be
// tested without a server and called from any server engine.

// The two secrets of a run. The page gets the token through its address fragment and sends it
// as a bearer header; no cookie ever carries it, because the browser would hand a cookie to
// every server on 127.0.0.1, whatever its port. The hand-over secret lets a second start pass
// files to this run; it lives only in the owner-only instance record, never in the page.
struct BridgeSecrets {
  std::string pageToken;
  std::string handoffSecret;
};
// Two fresh, different random secrets of 256 bits each.
BridgeSecrets makeBridgeSecrets();

// Which secret a request must carry to be routed.
enum class RequiredSecret {
  none,           // the page's own files: they hold nothing secret
  pageToken,      // every API route but the hand-over
  handoffSecret,  // the hand-over of files from a second start, and nothing else
};
// `path` must be the path the router matches (decoded, without the query).
RequiredSecret requiredSecret(std::string_view method, std::string_view path);

// The credential of an "Authorization: Bearer <secret>" header; nullopt for any other form.
std::optional<std::string> bearerToken(std::string_view authorizationHeader);
// Constant-time comparison of a presented secret with the expected one; an empty expected
// secret matches nothing.
bool tokenMatches(std::string_view presented, std::string_view expected);
// The Host header must name this server exactly: 127.0.0.1:<port>, localhost:<port> or
// [::1]:<port>. Anything else may be a rebinding attack.
bool hostAllowed(std::string_view hostHeader, int port);
// A request without an Origin header passes; one with an Origin passes only when it is this
// server's own origin ("http://" + the Host header).
bool originAllowed(std::string_view originHeader, std::string_view hostHeader);

// What the gate needs of a request; headers that are absent are empty.
struct GateRequest {
  std::string_view method;
  std::string_view path;  // as the router matches it
  std::string_view host;
  std::string_view origin;
  std::string_view authorization;
};

struct GateRefusal {
  int status;
  std::string text;
};

// The whole gate: Host, then Origin, then the secret the route needs. nullopt lets the request
// through to routing. None of these checks can be switched off.
std::optional<GateRefusal> gateRefusal(const GateRequest& request, int port,
                                       const BridgeSecrets& secrets);

// The content security policy of every page the bridge serves.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; worker-src 'self' blob:; style-src 'self' "
    "'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; "
    "frame-ancestors 'none'";

// The route of the hand-over from a second start.
inline constexpr std::string_view kOpenFilesPath = "/api/open-files";

}  // namespace kesto
