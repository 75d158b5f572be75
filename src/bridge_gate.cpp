/*
 * Decides whether a request may reach routing, using only its method, path and headers and the
 * secrets of the run. gateRefusal ties the checks together: it tests the host and origin, asks
 * requiredSecret what the route needs, then extracts the bearer credential and compares it. The
 * first failed check determines the refusal.
 */
#include "src/bridge_gate.h"

#include <sodium.h>

#include "common/ids.h"

namespace kesto {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The character after the prefix matters: "/api" and "/api/x" match, "/apix" does not.
bool isApiPath(std::string_view path) {
  constexpr std::string_view kApi = "/api";
  return path.substr(0, kApi.size()) == kApi &&
         (path.size() == kApi.size() || path[kApi.size()] == '/');
}

}  // namespace

BridgeSecrets makeBridgeSecrets() {
  BridgeSecrets secrets{randomHex(32), randomHex(32)};
  // Astronomically unlikely, but the two must never be interchangeable.
  while (secrets.handoffSecret == secrets.pageToken) secrets.handoffSecret = randomHex(32);
  return secrets;
}

RequiredSecret requiredSecret(std::string_view method, std::string_view path) {
  // This must precede the API test, which would also match this path and ask for the page token
  // instead.
  if (path == kOpenFilesPath) return RequiredSecret::handoffSecret;
  if (isApiPath(path)) return RequiredSecret::pageToken;
  // Reading the page's files is public; anything else that is not a read is not.
  if (method == "GET" || method == "HEAD") return RequiredSecret::none;
  return RequiredSecret::pageToken;
}

std::optional<std::string> bearerToken(std::string_view authorizationHeader) {
  const std::string_view auth = trim(authorizationHeader);
  constexpr std::string_view kBearer = "Bearer ";
  // The scheme is matched with its exact case and one space; further blanks around the credential
  // are trimmed, so "Bearer   abc " yields "abc".
  if (auth.size() <= kBearer.size() || auth.substr(0, kBearer.size()) != kBearer) {
    return std::nullopt;
  }
  const std::string_view credential = trim(auth.substr(kBearer.size()));
  if (credential.empty()) return std::nullopt;
  return std::string(credential);
}

bool tokenMatches(std::string_view presented, std::string_view expected) {
  // sodium_memcmp reads the same number of bytes from both sides, so the lengths must agree first.
  if (expected.empty() || presented.size() != expected.size()) return false;
  return sodium_memcmp(presented.data(), expected.data(), expected.size()) == 0;
}

bool hostAllowed(std::string_view hostHeader, int port) {
  // The port is always part of the match, so a bare "localhost" is refused.
  const std::string suffix = ":" + std::to_string(port);
  return hostHeader == "127.0.0.1" + suffix || hostHeader == "localhost" + suffix ||
         hostHeader == "[::1]" + suffix;
}

bool originAllowed(std::string_view originHeader, std::string_view hostHeader) {
  if (originHeader.empty()) return true;
  return originHeader == "http://" + std::string(hostHeader);
}

std::optional<GateRefusal> gateRefusal(const GateRequest& request, int port,
                                       const BridgeSecrets& secrets) {
  // Host comes first because the origin check takes the Host header as its reference.
  if (!hostAllowed(request.host, port)) return GateRefusal{403, "Forbidden host"};
  if (!originAllowed(request.origin, request.host)) {
    return GateRefusal{403, "Cross-origin requests are not allowed"};
  }
  const RequiredSecret required = requiredSecret(request.method, request.path);
  if (required == RequiredSecret::none) return std::nullopt;
  const std::string_view expected =
      required == RequiredSecret::handoffSecret ? secrets.handoffSecret : secrets.pageToken;
  const auto presented = bearerToken(request.authorization);
  // A missing credential and a wrong one get the same answer.
  if (!presented || !tokenMatches(*presented, expected)) {
    return GateRefusal{401, "Unauthorized"};
  }
  return std::nullopt;
}

}  // namespace kesto
