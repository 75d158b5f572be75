/*
 * Checks the decisions the bridge takes on a request before serving it, as plain function calls
 * without a server. requiredSecret maps method and path to the secret needed, bearerToken takes
 * the credential out of the header, and tokenMatches compares it. gateRefusal gives the verdict on
 * a whole request: nothing when it may pass, otherwise a status. makeBridgeSecrets supplies the
 * two secrets.
 */
#include "src/bridge_gate.h"

#include <gtest/gtest.h>

#include <set>

namespace kesto {
namespace {

// Gives a failed comparison a readable name. The switch has no default, so a compiler can warn
// when an enumerator is added but not handled.
const char* nameOf(RequiredSecret s) {
  switch (s) {
    case RequiredSecret::none:
      return "none";
    case RequiredSecret::pageToken:
      return "pageToken";
    case RequiredSecret::handoffSecret:
      return "handoffSecret";
  }
  return "?";
}

TEST(BridgeGate, EveryApiRouteNeedsASecretAndOnlyTheHandOverTakesTheOtherOne) {
  struct Case {
    const char* method;
    const char* path;
    RequiredSecret secret;
  } cases[] = {
      {"GET", "/", RequiredSecret::none},
      {"GET", "/index.html", RequiredSecret::none},
      {"HEAD", "/assets/index-abc.js", RequiredSecret::none},
      {"GET", "/apiary.png", RequiredSecret::none},  // a file whose name merely starts with api
      {"GET", "/api", RequiredSecret::pageToken},
      {"GET", "/api/", RequiredSecret::pageToken},
      {"GET", "/api/state", RequiredSecret::pageToken},
      {"GET", "/api/events", RequiredSecret::pageToken},
      {"POST", "/api/op", RequiredSecret::pageToken},
      {"POST", "/api/files", RequiredSecret::pageToken},
      {"GET", "/api/nothing/here", RequiredSecret::pageToken},
      {"POST", "/api/open-files/", RequiredSecret::pageToken},  // not the hand-over route
      {"POST", "/", RequiredSecret::pageToken},                 // only reads are public
      {"DELETE", "/index.html", RequiredSecret::pageToken},
      {"POST", "/api/open-files", RequiredSecret::handoffSecret},
      {"GET", "/api/open-files", RequiredSecret::handoffSecret},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(nameOf(requiredSecret(c.method, c.path)), nameOf(c.secret))
        << c.method << " " << c.path;
  }
}

TEST(BridgeGate, TakesOnlyABearerCredential) {
  struct Case {
    const char* header;
    std::optional<std::string> token;
  } cases[] = {
      {"Bearer abc", "abc"},
      {"  Bearer abc \t", "abc"},
      {"Bearer ", std::nullopt},
      {"Bearer    ", std::nullopt},
      {"Bearerabc", std::nullopt},
      {"Basic YWJjOmRlZg==", std::nullopt},
      {"kesto_token=abc", std::nullopt},  // a cookie's form is no credential
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(bearerToken(c.header), c.token) << c.header;
}

TEST(BridgeGate, ComparesSecretsWholly) {
  // A shared beginning is not enough in either direction: "abc" and "abcde" both fail against
  // "abcd".
  EXPECT_TRUE(tokenMatches("abcd", "abcd"));
  EXPECT_FALSE(tokenMatches("abc", "abcd"));
  EXPECT_FALSE(tokenMatches("abcde", "abcd"));
  EXPECT_FALSE(tokenMatches("abce", "abcd"));
  EXPECT_FALSE(tokenMatches("", "")) << "an unset secret opens nothing";
}

TEST(BridgeGate, DecidesInOrderHostOriginSecret) {
  const BridgeSecrets secrets{"page-token", "handoff-secret"};
  const std::string host = "127.0.0.1:4000";
  const std::string sameOrigin = "http://" + host;
  struct Case {
    const char* what;
    GateRequest request;
    int status;  // 0: let through
  } cases[] = {
      {"page file, no secret", {"GET", "/", host, "", ""}, 0},
      {"page file, foreign host", {"GET", "/", "evil.test:4000", "", ""}, 403},
      {"api, page token", {"GET", "/api/state", host, "", "Bearer page-token"}, 0},
      {"api, same origin", {"POST", "/api/op", host, sameOrigin, "Bearer page-token"}, 0},
      {"api, localhost", {"GET", "/api/state", "localhost:4000", "", "Bearer page-token"}, 0},
      {"api, no secret", {"GET", "/api/state", host, "", ""}, 401},
      {"api, hand-over secret", {"POST", "/api/op", host, "", "Bearer handoff-secret"}, 401},
      {"api, other port", {"GET", "/api/state", "127.0.0.1:4001", "", "Bearer page-token"}, 403},
      {"api, other origin",
       {"POST", "/api/op", host, "http://127.0.0.1:4001", "Bearer page-token"},
       403},
      {"hand-over, its secret", {"POST", "/api/open-files", host, "", "Bearer handoff-secret"}, 0},
      {"hand-over, page token", {"POST", "/api/open-files", host, "", "Bearer page-token"}, 401},
      {"hand-over, no secret", {"POST", "/api/open-files", host, "", ""}, 401},
  };
  for (const Case& c : cases) {
    const auto refusal = gateRefusal(c.request, 4000, secrets);
    // No refusal is written as 0, so one table covers both outcomes.
    EXPECT_EQ(refusal ? refusal->status : 0, c.status) << c.what;
  }
}

TEST(BridgeGate, MakesTwoDifferentSecretsOfAtLeast128Bits) {
  std::set<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    const BridgeSecrets s = makeBridgeSecrets();
    // Each hex digit carries 4 bits, so 32 digits make 128.
    EXPECT_GE(s.pageToken.size(), 32u);
    EXPECT_EQ(s.pageToken.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_GE(s.handoffSecret.size(), 32u);
    seen.insert(s.pageToken);
    seen.insert(s.handoffSecret);
  }
  // Four rounds of two secrets: a repeat within a pair or between rounds would leave fewer than
  // eight in the set.
  EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
}  // namespace kesto
