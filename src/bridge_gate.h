#pragma once

#include <optional>
#include <string>

namespace kesto {

// The checks every bridge request passes before routing. Pure functions, so they can be
// tested without a server.

// The run's token from a Cookie header ("kesto_token=...") or an Authorization header
// ("Bearer ..."), whichever is present.
std::optional<std::string> presentedToken(const std::string& cookieHeader,
                                          const std::string& authorizationHeader);
// Constant-time comparison of a presented token with the run's token.
bool tokenMatches(const std::string& presented, const std::string& token);
// The Host header must name this server exactly: 127.0.0.1:<port>, localhost:<port> or
// [::1]:<port>. Anything else may be a rebinding attack.
bool hostAllowed(const std::string& hostHeader, int port);
// A request without an Origin header passes; one with an Origin passes only when it is this
// server's own origin ("http://" + the Host header).
bool originAllowed(const std::string& originHeader, const std::string& hostHeader);

inline constexpr const char* kTokenCookie = "kesto_token";

// The content security policy of every page the bridge serves.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; worker-src 'self' blob:; style-src 'self' "
    "'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; "
    "frame-ancestors 'none'";

}  // namespace kesto
