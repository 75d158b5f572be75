// The updater end to end against a local update site: manifest, download, signature check
// and replacement of the executable.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
using fixtures::MinisignTool;

std::string manifest(const std::string& version, const Json& entry) {
  return Json{{"version", version},
              {"notes", "Faster imports"},
              {"pub_date", "2025-03-01T10:00:00Z"},
              {"platforms", {{"linux-x86_64", entry}, {"windows-x86_64", {{"url", "x"}}}}}}
      .dump();
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(executable, std::ios::binary) << "old program";
    fs::permissions(executable, fs::perms::owner_all);
    std::ofstream(tmp / "bundle", std::ios::binary) << bundle;
    signature = signer.sign(tmp / "bundle");
    server.serve("/bundle", bundle);
  }

  LinuxUpdater updater(std::string publicKey = "") {
    return LinuxUpdater({server.url("/download/latest.json"),
                         publicKey.empty() ? signer.publicKeyBase64() : publicKey, "0.2.6",
                         kUpdatePlatformKey, executable});
  }
  void publish(const std::string& version, const Json& entry) {
    server.serve("/download/latest.json", manifest(version, entry));
  }
  Json entry(const std::string& sig) const {
    return Json{{"url", server.url("/bundle")}, {"signature", MinisignTool::base64(sig)}};
  }
  // Installs and gives the percentages the user would have seen.
  std::vector<int> install(LinuxUpdater& u) {
    const std::optional<UpdateRelease> release = u.check();
    if (!release) throw Error("no release offered");
    DownloadPercentages percentages;
    std::vector<int> seen;
    u.downloadAndInstall(*release, [&](const DownloadEvent& e) {
      if (auto p = percentages.next(e)) seen.push_back(*p);
    });
    return seen;
  }
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp / "bin")) names.push_back(e.path().filename());
    return names;
  }

  fixtures::TempDir tmp;
  fs::path executable = [this] {
    fs::create_directories(tmp / "bin");
    return tmp / "bin" / "kesto";
  }();
  std::string bundle = std::string(200, 'N') + "new program";
  MinisignTool signer{tmp.path(), "release"};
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
  EXPECT_EQ(fs::status(executable).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"kesto"});  // no temporary file left
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST_F(UpdaterTest, LegacySignaturesAndPlainTextSignaturesAreAccepted) {
  const std::string legacy = signer.sign(tmp / "bundle", true);
  publish("0.3.0", Json{{"url", server.url("/bundle")}, {"signature", legacy}});
  LinuxUpdater u = updater();
  install(u);
  EXPECT_EQ(MinisignTool::read(executable), bundle);
}

TEST_F(UpdaterTest, ABundleThatFailsVerificationIsNeverInstalled) {
  MinisignTool stranger(tmp.path(), "stranger");
  const std::string foreign = stranger.sign(tmp / "bundle");
  struct Case {
    const char* name;
    std::string served;
    std::string sig;
  };
  const Case cases[] = {
      {"tampered bundle", bundle + "!", signature},
      {"another key", bundle, foreign},
      {"garbage signature", bundle, "c2lnbmF0dXJl"},
  };
  for (const Case& c : cases) {
    server.serve("/bundle", c.served);
    publish("0.3.0", entry(c.sig));
    LinuxUpdater u = updater();
    EXPECT_THROW(install(u), Error) << c.name;
    EXPECT_EQ(MinisignTool::read(executable), "old program") << c.name;
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"kesto"}) << c.name;
  }
}

TEST_F(UpdaterTest, ManifestFailuresCarryTheUpdatersTexts) {
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string error;
  };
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
  EXPECT_EQ(install(u), (std::vector<int>{0, 100}));
  EXPECT_EQ(MinisignTool::read(executable), bundle);
}

TEST(VersionOrder, FollowsSemanticVersionPrecedence) {
  struct Case {
    const char* a;
    const char* b;
    std::optional<int> order;
  };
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
    if (order && c.order) {
      EXPECT_EQ(*order, *c.order) << c.a << " vs " << c.b;
    }
  }
}

}  // namespace
}  // namespace kesto
