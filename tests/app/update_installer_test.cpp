// The updater end to end against a local update site: manifest, download, signature check
// and replacement of the executable.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/update_manifest.h"
#include "app/update_notice.h"
#include "common/error.h"
#include "common/json.h"
#include "src/linux_updater.h"
#include "tests/app/update_fixture.h"
#include "tests/common/minisign_tool.h"
#include "tests/support/fake_redirector.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
using fixtures::MinisignTool;

// Puts the entry under this platform's key, next to a Windows entry that has no signature. Tests
// that install from this manifest therefore also show that another platform's incomplete entry
// does not spoil the check.
std::string manifest(const std::string& version, const Json& entry) {
  return Json{{"version", version},
              {"notes", "Faster imports"},
              {"pub_date", "2025-03-01T10:00:00Z"},
              {"platforms", {{kUpdatePlatformKey, entry}, {"windows-x86_64", {{"url", "x"}}}}}}
      .dump();
}

// Gives a test an old executable, a signed bundle and a running server. The bundle is served from
// the start but no manifest is, so a test calls publish() or serves its own manifest before it
// runs a check.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(executable, std::ios::binary) << "old program";
    // The old program starts with mode 0700. The permission test relies on this differing from the
    // 0755 it expects after an update.
    fs::permissions(executable, fs::perms::owner_all);
    std::ofstream(tmp / "bundle", std::ios::binary) << bundle;
    // Signing reads the bundle file, so it has to come after the write above; the temporary stream
    // has already closed the file by then.
    signature = sign();
    server.serve("/bundle", bundle);
  }

  // Signs the bundle as the maker does for release 0.3.0 of this platform.
  std::string sign(bool legacy = false,
                   const std::string& comment = expectedTrustedComment("0.3.0",
                                                                       kUpdatePlatformKey)) {
    return signer.sign(tmp / "bundle", legacy, comment);
  }
  // An empty key selects the fixture's signer. The running version is fixed at 0.2.6, which makes
  // the 0.3.0 that most tests publish an upgrade.
  LinuxUpdater updater(std::string publicKey = "", uint64_t maxBundleBytes = kMaxBundleBytes) {
    return LinuxUpdater({server.url("/download/latest.json"),
                         publicKey.empty() ? signer.publicKeyBase64() : publicKey, "0.2.6",
                         kUpdatePlatformKey, executable, maxBundleBytes});
  }
  // The server logs path and query together, so this exact comparison finds only requests for the
  // bundle without a query.
  bool bundleWasRequested() const {
    const auto requests = server.requests();
    return std::find(requests.begin(), requests.end(), "/bundle") != requests.end();
  }
  void publish(const std::string& version, const Json& entry) {
    server.serve("/download/latest.json", manifest(version, entry));
  }
  // Wraps the signature text in base64. Tests for the unwrapped form build their entry by hand
  // instead.
  Json entry(const std::string& sig) const {
    return Json{{"url", server.url("/bundle")}, {"signature", MinisignTool::base64(sig)}};
  }
  // Installs and gives the percentages the user would have seen.
  std::vector<int> install(LinuxUpdater& u) {
    // Runs its own check, so a caller that has already called check() makes the updater read the
    // manifest a second time. When nothing is offered it throws, because there would be no release
    // to hand to downloadAndInstall().
    const std::optional<UpdateRelease> release = u.check();
    if (!release) throw Error("no release offered");
    DownloadPercentages percentages;
    std::vector<int> seen;
    u.downloadAndInstall(*release, [&](const DownloadEvent& e) {
      // next() may give no value for an event, for instance progress with an unknown total, and
      // such events leave no entry in the list.
      if (auto p = percentages.next(e)) seen.push_back(*p);
    });
    return seen;
  }
  // Lists hidden names too, so a leftover file starting with ".kesto.update-" makes the comparison
  // with the single name "kesto" fail.
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp / "bin")) names.push_back(e.path().filename());
    return names;
  }

  fixtures::TempDir tmp;
  // Members are initialized in the order of declaration: tmp must stand above this one, because
  // the initializer creates the bin folder inside it. The signer below depends on tmp in the same
  // way.
  fs::path executable = [this] {
    fs::create_directories(tmp / "bin");
    return tmp / "bin" / "kesto";
  }();
  // 211 bytes long, which puts it above the 100-byte limit used in the failed download cases.
  std::string bundle = std::string(200, 'N') + "new program";
  MinisignTool signer{tmp.path(), "release"};
  // Filled in SetUp(), since there is no bundle file to sign while the members are being
  // initialized.
  std::string signature;
  fixtures::FakeUpdateServer server;
};

TEST_F(UpdaterTest, InstallsACorrectlySignedNewerRelease) {
  publish("0.3.0", entry(signature));
  LinuxUpdater u = updater();
  const auto release = u.check();
  ASSERT_TRUE(release);
  EXPECT_EQ(release->version, "0.3.0");
  EXPECT_EQ(release->notes, "Faster imports");
  EXPECT_EQ(release->date, "2025-03-01T10:00:00Z");

  const std::vector<int> seen = install(u);
  EXPECT_EQ(MinisignTool::read(executable), bundle);
  // Masks out the other bits, so only the owner's right to execute is checked here; the exact mode
  // is checked in the permission test.
  EXPECT_EQ(fs::status(executable).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"kesto"});  // no temporary file left
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  // Equal neighbours count as sorted, so a percentage may repeat but may not fall.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST_F(UpdaterTest, LegacySignaturesAndPlainTextSignaturesAreAccepted) {
  // One install covers both variants: the signature is made in the legacy format, and its text
  // goes into the manifest without the base64 wrapping that entry() would add.
  const std::string legacy = sign(true);
  publish("0.3.0", Json{{"url", server.url("/bundle")}, {"signature", legacy}});
  LinuxUpdater u = updater();
  install(u);
  EXPECT_EQ(MinisignTool::read(executable), bundle);
}

TEST_F(UpdaterTest, ABundleThatFailsVerificationIsNeverInstalled) {
  // The second key pair signs the same bytes with the correct trusted comment, so the key is the
  // only thing that differs from a valid signature.
  MinisignTool stranger(tmp.path(), "stranger");
  const std::string foreign =
      stranger.sign(tmp / "bundle", false, expectedTrustedComment("0.3.0", kUpdatePlatformKey));
  struct Case {
    const char* name;
    std::string served;
    std::string sig;
  };
  // In the first case the signature is genuine but the served bundle is one byte longer than the
  // one it was made for.
  const Case cases[] = {
      {"tampered bundle", bundle + "!", signature},
      {"another key", bundle, foreign},
      {"garbage signature", bundle, "c2lnbmF0dXJl"},
  };
  // The cases share one executable and one folder. Checking both after each attempt keeps a change
  // made by one case from being taken for the result of the next.
  for (const Case& c : cases) {
    server.serve("/bundle", c.served);
    publish("0.3.0", entry(c.sig));
    LinuxUpdater u = updater();
    EXPECT_THROW(install(u), Error) << c.name;
    EXPECT_EQ(MinisignTool::read(executable), "old program") << c.name;
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"kesto"}) << c.name;
  }
}

TEST_F(UpdaterTest, ABundleSignedForAnotherReleaseOrPlatformIsNeverFetched) {
  const std::string cases[] = {
      "timestamp:1 file:bundle",  // the tool's own comment: names no release
      expectedTrustedComment("0.2.9", kUpdatePlatformKey),  // an older release's bundle
      expectedTrustedComment("0.3.0", "linux-otherarch"),
      expectedTrustedComment("0.3.0", kUpdatePlatformKey) + " beta",
      "kesto 0.3.0",
  };
  // The right key signs the unchanged bundle here, so the signature itself is valid and the
  // comment is the only ground for refusal. The updater compares the whole comment: a correct one
  // followed by " beta" is refused too.
  for (const std::string& comment : cases) {
    publish("0.3.0", entry(sign(false, comment)));
    LinuxUpdater u = updater();
    try {
      install(u);
      ADD_FAILURE() << comment << " was installed";
    } catch (const Error& e) {
      // The message must quote the refused comment, which also tells this refusal apart from an
      // Error with another cause.
      EXPECT_NE(std::string(e.what()).find(comment), std::string::npos) << e.what();
    }
    EXPECT_EQ(MinisignTool::read(executable), "old program") << comment;
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"kesto"}) << comment;
  }
  // The request log grows over the whole loop, so this one check after it covers all the cases:
  // the comment is judged before the download begins.
  EXPECT_FALSE(bundleWasRequested());
}

TEST_F(UpdaterTest, AFailedDownloadLeavesNothingBehind) {
  struct Case {
    const char* name;
    std::string url;
    int status;
    bool chunked;
    uint64_t limit;
    // The expected start of the message. Only that much is compared, because the unreachable case
    // ends in a reason that is not fixed here.
    std::string error;
  };
  // The last two cases reach the same limit by different routes. A plain answer announces 211
  // bytes in its Content-Length and can be refused up front, while a chunked one announces nothing
  // and has to be counted as it arrives.
  const Case cases[] = {
      {"not served", server.url("/bundle"), 404, false, kMaxBundleBytes,
       "The update could not be downloaded: the site answered HTTP 404"},
      {"unreachable", "http://127.0.0.1:1/bundle", 200, false, kMaxBundleBytes,
       "The update could not be downloaded: "},
      {"announced as too large", server.url("/bundle"), 200, false, 100,
       "The update bundle is too large"},
      {"streamed past the limit", server.url("/bundle"), 200, true, 100,
       "The update bundle is too large"},
  };
  for (const Case& c : cases) {
    server.serve("/bundle", bundle, c.status, c.chunked);
    publish("0.3.0", Json{{"url", c.url}, {"signature", signature}});
    LinuxUpdater u = updater("", c.limit);
    // The manifest is valid in every case, so check() must succeed and the failure can only come
    // from the download.
    const auto release = u.check();
    ASSERT_TRUE(release);
    uint64_t received = 0;
    try {
      // Adds up the bytes reported to the listener. In the streamed case, fourteen pieces of seven
      // bytes make 98, and a fifteenth would bring the total to 105, past the limit of 100.
      u.downloadAndInstall(*release, [&](const DownloadEvent& e) { received += e.chunkLength; });
      ADD_FAILURE() << c.name << " was installed";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error) << c.name;
    }
    // Nothing past the limit was taken; an announced excess not one byte.
    EXPECT_LE(received, c.limit) << c.name;
    if (std::string(c.name) == "announced as too large") {
      EXPECT_EQ(received, 0u);
    }
    EXPECT_EQ(MinisignTool::read(executable), "old program") << c.name;
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"kesto"}) << c.name;
  }
}

TEST_F(UpdaterTest, TheArrivingBundleIsPrivateAndNotExecutableUntilVerified) {
  publish("0.3.0", entry(signature));
  LinuxUpdater u = updater();
  const auto release = u.check();
  ASSERT_TRUE(release);
  std::vector<fs::perms> seen;
  uint64_t received = 0;
  u.downloadAndInstall(*release, [&](const DownloadEvent& e) {
    // Looks at the folder only while data is arriving.
    if (e.kind != DownloadEvent::Kind::Progress) return;
    // The current chunk is added before the size is compared, so the updater must have written it
    // through to the file before it reports the event.
    received += e.chunkLength;
    for (const auto& entry : fs::directory_iterator(tmp / "bin")) {
      if (entry.path().filename().string().starts_with(".kesto.update-")) {
        seen.push_back(entry.status().permissions());
        EXPECT_EQ(fs::file_size(entry.path()), received);  // written as it arrives
      }
    }
  });
  ASSERT_FALSE(seen.empty());
  // The mode must be exactly 0600, with no rights for group or others.
  for (const fs::perms p : seen) EXPECT_EQ(p, fs::perms::owner_read | fs::perms::owner_write);
  // The fixture's old program had 0700, so 0755 shows that the mode is set by the update and not
  // copied from the replaced file.
  EXPECT_EQ(fs::status(executable).permissions() & fs::perms::mask, static_cast<fs::perms>(0755));
  EXPECT_EQ(MinisignTool::read(executable), bundle);
}

TEST_F(UpdaterTest, ManifestAndBundleAreFollowedWhereTheyMoved) {
  fixtures::FakeRedirector moved(server.url(""), 2);
  server.serve("/download/latest.json",
               manifest("0.3.0", Json{{"url", moved.baseUrl() + "/bundle"},
                                      {"signature", MinisignTool::base64(signature)}}));
  // Built by hand because updater() would ask the server directly. Here both the manifest address
  // and the bundle address inside the manifest lead through the redirector.
  LinuxUpdater u({moved.baseUrl() + "/download/latest.json", signer.publicKeyBase64(), "0.2.6",
                  kUpdatePlatformKey, executable});
  install(u);
  EXPECT_EQ(MinisignTool::read(executable), bundle);
}

TEST(UpdatePlatform, NamesTheArchitectureThisProgramWasBuiltFor) {
  utsname machine{};
  ASSERT_EQ(uname(&machine), 0);
  const std::string name = machine.machine;
  // A 32-bit build may run on a 64-bit kernel; only the plain cases are checked.
  if (sizeof(void*) != 8 || (name != "x86_64" && name != "aarch64")) {
    GTEST_SKIP() << "no expectation for " << name;
  }
  EXPECT_EQ(std::string(kUpdatePlatformKey), "linux-" + name);
}

TEST_F(UpdaterTest, ManifestFailuresCarryTheUpdatersTexts) {
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string error;
  };
  // The server error case sends a complete manifest, so the status 500 alone must make it invalid.
  // An entry that lacks a field gets a text naming that field, while a platform without an entry
  // gets the general one.
  const Case cases[] = {
      {"not JSON", "<html>", 200, kManifestInvalid},
      {"no version", R"({"platforms":{}})", 200, kManifestInvalid},
      {"server error", manifest("0.3.0", entry(signature)), 500, kManifestInvalid},
      {"no entry for this platform",
       Json{{"version", "0.3.0"}, {"platforms", {{"darwin-aarch64", entry(signature)}}}}.dump(),
       200, kManifestInvalid},
      {"missing url", manifest("0.3.0", Json{{"signature", "x"}}), 200,
       "the `url` field was not set on the updater response"},
      {"missing signature", manifest("0.3.0", Json{{"url", "x"}}), 200,
       "the `signature` field was not set on the updater response"},
  };
  for (const Case& c : cases) {
    // Served directly, since publish() can set neither the status nor a body that is not a
    // manifest.
    server.serve("/download/latest.json", c.body, c.status);
    LinuxUpdater u = updater();
    try {
      u.check();
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.name;
    }
  }
}

TEST_F(UpdaterTest, OffersOnlyNewerVersions) {
  // Versions are compared number by number: 0.2.10 is newer than 0.2.6 although it sorts before it
  // as text. A pre-release of a later version is offered as well, and a version that is not newer
  // gives an empty result, not an error.
  for (const auto& [version, offered] : std::vector<std::pair<std::string, bool>>{
           {"0.2.6", false}, {"0.2.5", false}, {"0.3.0-beta.1", true}, {"0.2.10", true}}) {
    publish(version, entry(signature));
    LinuxUpdater u = updater();
    EXPECT_EQ(u.check().has_value(), offered) << version;
  }
}

TEST_F(UpdaterTest, ProgressWithoutContentLengthReportsZeroThenHundred) {
  server.serve("/bundle", bundle, 200, /*chunked=*/true);
  publish("0.3.0", entry(signature));
  LinuxUpdater u = updater();
  // With no total to divide by, the chunks in between give no percentage; only the start and the
  // end do.
  EXPECT_EQ(install(u), (std::vector<int>{0, 100}));
  EXPECT_EQ(MinisignTool::read(executable), bundle);
}

TEST(VersionOrder, FollowsSemanticVersionPrecedence) {
  struct Case {
    const char* a;
    const char* b;
    // Empty when one of the two is not a valid version, as with a missing third number or a
    // leading zero.
    std::optional<int> order;
  };
  // Numeric parts of a pre-release compare as numbers, so beta.11 follows beta.2, and they rank
  // below words, so alpha.1 precedes alpha.beta. If all shared parts are equal, the longer list is
  // higher. Build data after "+" does not count.
  const Case cases[] = {
      {"0.2.6", "0.2.6", 0},
      {"0.2.10", "0.2.9", 1},
      {"1.0.0", "0.99.99", 1},
      {"v0.3.0", "0.3.0", 0},
      {"1.0.0-alpha", "1.0.0", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.11", "1.0.0-beta.2", 1},
      {"1.0.0-rc.1", "1.0.0-rc.1.1", -1},
      {"1.0.0+build.5", "1.0.0", 0},
      {"1.0", "1.0.0", std::nullopt},
      {"01.0.0", "1.0.0", std::nullopt},
      {"latest", "1.0.0", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto order = compareVersions(c.a, c.b);
    EXPECT_EQ(order.has_value(), c.order.has_value()) << c.a << " vs " << c.b;
    // Reads the values only when both exist; a mismatch in presence has already been reported
    // above.
    if (order && c.order) {
      EXPECT_EQ(*order, *c.order) << c.a << " vs " << c.b;
    }
  }
}

}  // namespace
}  // namespace kesto
