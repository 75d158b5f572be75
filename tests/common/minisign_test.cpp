#include "common/minisign.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "common/error.h"
#include "tests/common/minisign_tool.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

using fixtures::MinisignTool;

class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(file, std::ios::binary) << message; }
  fixtures::TempDir tmp;
  std::filesystem::path file = tmp / "bundle";
  std::string message = std::string("new program\0bytes\n", 18);
  MinisignTool signer{tmp.path(), "release"};
};

TEST_F(MinisignTest, AcceptsTheToolsSignaturesInBothAlgorithmsAndEncodings) {
  for (const bool legacy : {false, true}) {
    const std::string signature = signer.sign(file, legacy);
    EXPECT_EQ(signature.substr(0, 18), "untrusted comment:");
    for (const std::string& key : {signer.publicKeyFile(), signer.publicKeyBase64()}) {
      const MinisignPublicKey parsed = parseMinisignPublicKey(key);
      EXPECT_NO_THROW(verifyMinisignSignature(parsed, signature, message)) << legacy;
      EXPECT_NO_THROW(verifyMinisignSignature(parsed, MinisignTool::base64(signature), message));
    }
  }
}

TEST_F(MinisignTest, FilesAreVerifiedInPlaceAndTheTrustedCommentIsGiven) {
  const MinisignPublicKey key = parseMinisignPublicKey(signer.publicKeyFile());
  // Larger than one read, so the hash runs over several pieces.
  const std::string large = std::string(200000, 'x') + message;
  const fixtures::TempDir other;
  struct Case {
    const char* name;
    std::string signedBytes;
    std::string checkedBytes;
    bool legacy;
    bool holds;
  };
  const Case cases[] = {
      {"prehashed", large, large, false, true},
      {"legacy", large, large, true, true},
      {"empty file", "", "", false, true},
      {"empty file, legacy", "", "", true, true},
      {"prehashed, one byte changed", large, large.substr(0, large.size() - 1) + "?", false, false},
      {"legacy, one byte more", large, large + "!", true, false},
  };
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.signedBytes;
    const MinisignSignature signature =
        readMinisignSignature(key, signer.sign(file, c.legacy, "kesto 1.2.3 linux-test"));
    EXPECT_EQ(signature.trustedComment, "kesto 1.2.3 linux-test");
    EXPECT_EQ(signature.prehashed, !c.legacy);

    const std::filesystem::path checked = other / "checked";
    std::ofstream(checked, std::ios::binary | std::ios::trunc) << c.checkedBytes;
    const int fd = ::open(checked.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (c.holds) {
      EXPECT_NO_THROW(verifyMinisignFile(key, signature, fd)) << c.name;
    } else {
      EXPECT_THROW(verifyMinisignFile(key, signature, fd), Error) << c.name;
    }
    ::close(fd);
  }
}

TEST_F(MinisignTest, ConfiguredKeyIsTheBase64OfTheKeyFile) {
  EXPECT_EQ(signer.publicKeyBase64().size(), 152u);
}

TEST_F(MinisignTest, RefusesWhatDoesNotHold) {
  const MinisignPublicKey key = parseMinisignPublicKey(signer.publicKeyBase64());
  const std::string good = signer.sign(file);
  MinisignTool stranger(tmp.path(), "stranger");
  const std::string foreign = stranger.sign(file);

  std::string editedComment = good;
  const auto at = editedComment.find("timestamp:1");
  ASSERT_NE(at, std::string::npos);
  editedComment.replace(at, 11, "timestamp:2");

  std::string tamperedMessage = message;
  tamperedMessage.back() = '!';

  const std::string firstTwoLines = good.substr(0, good.find("trusted comment:"));

  struct Case {
    const char* name;
    std::string signature;
    std::string message;
  };
  const Case cases[] = {
      {"tampered bundle", good, tamperedMessage},
      {"another key", foreign, message},
      {"edited trusted comment", editedComment, message},
      {"no trusted comment", firstTwoLines, message},
      {"not a signature", "hello", message},
      {"empty", "", message},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(verifyMinisignSignature(key, c.signature, c.message), Error) << c.name;
  }
}

TEST_F(MinisignTest, RefusesMalformedPublicKeys) {
  const std::string keyFile = signer.publicKeyFile();
  for (const std::string& bad :
       {std::string(""), std::string("not base64!"), keyFile.substr(0, keyFile.find('\n')),
        MinisignTool::base64("untrusted comment: x\nAAAA\n")}) {
    EXPECT_THROW(parseMinisignPublicKey(bad), Error) << bad;
  }
}

}  // namespace
}  // namespace kesto
