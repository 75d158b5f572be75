#include "src/bridge_gate.h"

#include <sodium.h>

#include <string_view>

namespace kesto {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> presentedToken(const std::string& cookieHeader,
                                          const std::string& authorizationHeader) {
  const std::string_view auth = trim(authorizationHeader);
  constexpr std::string_view kBearer = "Bearer ";
  if (auth.substr(0, kBearer.size()) == kBearer) {
    return std::string(trim(auth.substr(kBearer.size())));
  }
  std::string_view cookies = cookieHeader;
  while (!cookies.empty()) {
    const size_t semi = cookies.find(';');
    const std::string_view pair = trim(cookies.substr(0, semi));
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos && trim(pair.substr(0, eq)) == kTokenCookie) {
      return std::string(trim(pair.substr(eq + 1)));
    }
    if (semi == std::string_view::npos) break;
    cookies.remove_prefix(semi + 1);
  }
  return std::nullopt;
}

bool tokenMatches(const std::string& presented, const std::string& token) {
  if (token.empty() || presented.size() != token.size()) return false;
  return sodium_memcmp(presented.data(), token.data(), token.size()) == 0;
}

bool hostAllowed(const std::string& hostHeader, int port) {
  const std::string suffix = ":" + std::to_string(port);
  return hostHeader == "127.0.0.1" + suffix || hostHeader == "localhost" + suffix ||
         hostHeader == "[::1]" + suffix;
}

bool originAllowed(const std::string& originHeader, const std::string& hostHeader) {
  if (originHeader.empty()) return true;
  return originHeader == "http://" + hostHeader;
}

}  // namespace kesto
