// These tests need a reachable, unlocked Secret Service; scripts/test starts one. Without
// it they fail: a key that could not be kept must never look like a passing test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ai/api_key_storage.h"
#include "ai/credential_store.h"
#include "ai/legacy_key.h"
#include "common/ids.h"
#include "storage/store_access.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

// Each test uses an item of its own, so nothing a user stored is ever touched.
class SecretServiceTest : public ::testing::Test {
 protected:
  ~SecretServiceTest() override {
    try {
      SecretServiceCredentialStore(account).erase();
    } catch (const std::exception&) {
      // Nothing to tidy when the service was never reachable; the test has failed already.
    }
  }

  const std::string account = "kesto-test-" + randomHex(8);
};

TEST_F(SecretServiceTest, StoresReadsBackAfterARestartAndClears) {
  {
    SecretServiceCredentialStore store(account);
    EXPECT_FALSE(store.read());
    store.write("sk-ant-keyring-first");
  }
  SecretServiceCredentialStore reopened(account);
  EXPECT_EQ(reopened.read(), "sk-ant-keyring-first");

  reopened.write("sk-ant-keyring-second");  // replaces, does not add a second item
  EXPECT_EQ(SecretServiceCredentialStore(account).read(), "sk-ant-keyring-second");

  reopened.erase();
  EXPECT_FALSE(SecretServiceCredentialStore(account).read());
  EXPECT_NO_THROW(reopened.erase());  // nothing left to delete
}

TEST_F(SecretServiceTest, KeepsItemsOfOtherAccountsApart) {
  SecretServiceCredentialStore mine(account);
  SecretServiceCredentialStore other(account + "-other");
  mine.write("sk-ant-mine");
  EXPECT_FALSE(other.read());
  other.erase();
  EXPECT_EQ(mine.read(), "sk-ant-mine");
}

TEST_F(SecretServiceTest, MovesALegacyKeyIntoTheKeyringOnceAndKeepsNoFileCopy) {
  const std::string key = "sk-ant-api03-legacy-moved-key-0001";
  fixtures::TempDir dataDir;
  fixtures::LogCapture log;
  {
    KeyValueStores stores(dataDir.path());
    setStoreValue(stores, kKeystoreStoreFile, kLegacyApiKeyEntry, obfuscateLegacyKey(key));
    ApiKeyStorage storage(std::make_unique<SecretServiceCredentialStore>(account), stores);
    EXPECT_EQ(storage.loadApiKey(), key);
    EXPECT_TRUE(getStoreValue(stores, kKeystoreStoreFile, kLegacyApiKeyEntry).is_null());
    EXPECT_FALSE(storage.keptForThisRunOnly());
  }
  EXPECT_FALSE(log.has("Failed to"));

  // The next start finds the key in the keyring, not in any file.
  KeyValueStores stores(dataDir.path());
  ApiKeyStorage restarted(std::make_unique<SecretServiceCredentialStore>(account), stores);
  EXPECT_EQ(restarted.loadApiKey(), key);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dataDir.path())) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find(key), std::string::npos) << entry.path();
    EXPECT_EQ(text.str().find(obfuscateLegacyKey(key)), std::string::npos) << entry.path();
  }

  restarted.clearApiKey();
  EXPECT_FALSE(
      ApiKeyStorage(std::make_unique<SecretServiceCredentialStore>(account), stores).loadApiKey());
}

TEST_F(SecretServiceTest, SavedKeySurvivesARestartOfTheStorage) {
  fixtures::TempDir dataDir;
  KeyValueStores stores(dataDir.path());
  {
    ApiKeyStorage storage(std::make_unique<SecretServiceCredentialStore>(account), stores);
    const ApiKeySaveResult saved = storage.saveApiKey("sk-ant-saved-through-keyring");
    EXPECT_TRUE(saved.remembered);
    EXPECT_FALSE(saved.warnUser);
  }
  ApiKeyStorage restarted(std::make_unique<SecretServiceCredentialStore>(account), stores);
  EXPECT_EQ(restarted.loadApiKey(), "sk-ant-saved-through-keyring");
}

}  // namespace
}  // namespace kesto
