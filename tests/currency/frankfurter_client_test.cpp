/*
 * Checks the client that asks the rate service for one currency pair on one day. The address is
 * built and encoded first, then the request is sent, redirects are followed, and the reply is
 * accepted only if it holds a usable number for the target currency. Each kind of failure has its
 * own error text, so the tests compare the exact messages and look at what the fake service
 * received.
 */
#include "currency/frankfurter_client.h"

#include <gtest/gtest.h>

#include <string>

#include "common/error.h"
#include "tests/support/fake_frankfurter.h"
#include "tests/support/fake_redirector.h"

namespace kesto {
namespace {

// Turns a thrown Error into its text so that it can be compared directly. A call that succeeds
// gives a marker text that matches no expected message, and an exception of another type passes
// through and fails the test.
std::string errorText(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

// Encoding keeps a code inside its own parameter: left as it is, "C&to=D" would add a second "to"
// to the query.
TEST(FrankfurterRateUrl, EncodesEveryPartAndJoinsWithOneSlash) {
  EXPECT_EQ(frankfurterRateUrl("https://rates.test", "TRY", "CAD", "2024-03-05"),
            "https://rates.test/2024-03-05?from=TRY&to=CAD");
  EXPECT_EQ(frankfurterRateUrl("https://rates.test/v1/", "A B", "C&to=D", "2024-03-05"),
            "https://rates.test/v1/2024-03-05?from=A%20B&to=C%26to%3DD");
}

class FrankfurterClientTest : public ::testing::Test {
 protected:
  fixtures::FakeFrankfurter fake;
};

TEST_F(FrankfurterClientTest, ReadsTheRateOfTheTargetCurrency) {
  fake.setRate("TRY", "CAD", "2024-03-05", 0.0421);
  EXPECT_DOUBLE_EQ(fetchFrankfurterRate(fake.baseUrl(), "TRY", "CAD", "2024-03-05"), 0.0421);
  // The target is compared as a whole, so an extra parameter or a second request would fail too.
  EXPECT_EQ(fake.targets(), std::vector<std::string>{"/2024-03-05?from=TRY&to=CAD"});

  // Through the bound form too; a trailing slash of the base address changes nothing.
  const RateFetcher fetch = frankfurterFetcher(fake.baseUrl() + "/");
  EXPECT_DOUBLE_EQ(fetch("TRY", "CAD", "2024-03-05"), 0.0421);
  EXPECT_EQ(fake.targets().back(), "/2024-03-05?from=TRY&to=CAD");
}

// One redirect is followed with path and query intact. The longer chain is given up with an error,
// and the request count of 1 is still that of the first call, so the chain never got through to
// the service.
TEST_F(FrankfurterClientTest, FollowsTheServiceFromAnAddressThatMovedPermanently) {
  fake.setRate("TRY", "CAD", "2024-03-05", 0.0421);
  fixtures::FakeRedirector oldAddress(fake.baseUrl());
  EXPECT_DOUBLE_EQ(fetchFrankfurterRate(oldAddress.baseUrl(), "TRY", "CAD", "2024-03-05"), 0.0421);
  EXPECT_EQ(fake.targets(), std::vector<std::string>{"/2024-03-05?from=TRY&to=CAD"});

  fixtures::FakeRedirector endless(fake.baseUrl(), 6);
  EXPECT_EQ(errorText([&] { fetchFrankfurterRate(endless.baseUrl(), "TRY", "CAD", "2024-03-05"); }),
            "NETWORK_ERROR");
  EXPECT_EQ(fake.requestCount(), 1);
}

TEST_F(FrankfurterClientTest, SendsOddCodesEncoded) {
  // The fake has no rate for this pair, so the call fails. errorText absorbs that, because only
  // the address that was sent matters here.
  errorText([&] { fetchFrankfurterRate(fake.baseUrl(), "T&R", "C D", "2024-03-05"); });
  EXPECT_EQ(fake.targets(), std::vector<std::string>{"/2024-03-05?from=T%26R&to=C%20D"});
}

// The body is copied into the message unchanged, whether it is JSON or plain text.
TEST_F(FrankfurterClientTest, ReportsAnErrorStatusWithItsBody) {
  EXPECT_EQ(errorText([&] { fetchFrankfurterRate(fake.baseUrl(), "XXX", "CAD", "2024-03-05"); }),
            R"(Frankfurter API error (404): {"message":"not found"})");
  fake.setReply(500, "upstream down");
  EXPECT_EQ(errorText([&] { fetchFrankfurterRate(fake.baseUrl(), "TRY", "CAD", "2024-03-05"); }),
            "Frankfurter API error (500): upstream down");
}

TEST_F(FrankfurterClientTest, RefusesARateThatIsMissingOrUnusable) {
  // The same message is expected for each bad reply. It names the pair and the day, so a log line
  // is enough to tell which rate was refused.
  const std::string invalid =
      "Invalid exchange rate from Frankfurter API for TRY → CAD on 2024-03-05";
  // The replies go from text that is not JSON, through wrong or absent containers and a rate for
  // another currency, to values that are zero, negative, null or a string. The string "0.04" is
  // refused rather than converted to a number.
  const char* replies[] = {
      "not json at all",
      "[]",
      R"({"amount":1.0})",
      R"({"rates":[0.04]})",
      R"({"rates":{"USD":0.03}})",
      R"({"rates":{"CAD":0}})",
      R"({"rates":{"CAD":-0.04}})",
      R"({"rates":{"CAD":"0.04"}})",
      R"({"rates":{"CAD":null}})",
  };
  for (const char* reply : replies) {
    fake.setReply(200, reply);
    EXPECT_EQ(errorText([&] { fetchFrankfurterRate(fake.baseUrl(), "TRY", "CAD", "2024-03-05"); }),
              invalid)
        << reply;
  }
}

TEST_F(FrankfurterClientTest, FailsWithNetworkErrorWhenTheServiceIsUnreachable) {
  fake.stop();
  EXPECT_EQ(errorText([&] { fetchFrankfurterRate(fake.baseUrl(), "TRY", "CAD", "2024-03-05"); }),
            "NETWORK_ERROR");
}

// The date becomes part of the path, so it must match the full YYYY-MM-DD form in ASCII digits
// before anything is sent. A valid start is not enough, as "2024-03-05?x=1" shows, and full-width
// digits are refused as well.
TEST_F(FrankfurterClientTest, SendsNoRequestForADateThatIsNotADay) {
  for (const char* date :
       {"", "latest", "../admin", "2024-3-5", "2024-03-05?x=1", "２０２４-03-05"}) {
    EXPECT_EQ(errorText([&] { fetchFrankfurterRate(fake.baseUrl(), "TRY", "CAD", date); }),
              std::string("Invalid date for exchange rate: ") + date);
  }
  EXPECT_EQ(fake.requestCount(), 0);
}

}  // namespace
}  // namespace kesto
