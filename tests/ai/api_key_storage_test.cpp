#include "ai/api_key_storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ai/api_key_database_row.h"
#include "ai/legacy_key.h"
#include "common/error.h"
#include "storage/database_service.h"
#include "storage/store_access.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

const std::string kKey = "sk-ant-api03-stored-key-abcdef";

TEST(LegacyKey, MatchesTheStoredFormat) {
  const std::string secret = "abcdefghijklmnopqrstuvwx";
  // Byte i is key[i] xor secret[i mod 24], then standard base64 with padding.
  const std::pair<std::string, std::string> cases[] = {
      {"sk-ant-api03-XYZ", "EglOBQsSSgkZA1tfQDY2Kg=="},
      {"sk-ant-0123456789abcdefghijKLMNOP", "EglOBQsSSlhYWFhYWFhYSEgTERcRExEfCQsJLykrKSc5"},
      {"sk", "Egk="},
  };
  for (const auto& [key, stored] : cases) {
    EXPECT_EQ(obfuscateLegacyKey(key, secret), stored);
    EXPECT_EQ(deobfuscateLegacyKey(stored, secret), key);
  }
  EXPECT_EQ(kLegacyKeySecret.size(), 24u);
  EXPECT_THROW(deobfuscateLegacyKey("not base64!", secret), Error);
  EXPECT_THROW(deobfuscateLegacyKey("Egk", secret), Error);  // padding missing
}

// A keyring that cannot be reached, or comes back when told to.
class SwitchableStore final : public CredentialStore {
 public:
  explicit SwitchableStore(bool* reachable) : reachable_(reachable) {}
  std::optional<std::string> read() override {
    check();
    return inner_.read();
  }
  void write(const std::string& secret) override {
    check();
    inner_.write(secret);
  }
  void erase() override {
    check();
    inner_.erase();
  }

 private:
  void check() const {
    if (!*reachable_) throw Error("Cannot reach the keyring: no such service");
  }
  bool* reachable_;
  MemoryCredentialStore inner_;
};

class ApiKeyStorageTest : public ::testing::Test {
 protected:
  ApiKeyStorageTest()
      : stores(dir.path()), storage(std::make_unique<SwitchableStore>(&reachable), stores) {}

  void writeLegacy(const std::string& key) {
    setStoreValue(stores, kKeystoreStoreFile, kLegacyApiKeyEntry, obfuscateLegacyKey(key));
  }
  Json legacyEntry() { return getStoreValue(stores, kKeystoreStoreFile, kLegacyApiKeyEntry); }

  // Every file under the data directory, read whole.
  std::string allFiles() const {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      all += text.str();
    }
    return all;
  }

  fixtures::TempDir dir;
  KeyValueStores stores;
  bool reachable = true;
  ApiKeyStorage storage;
};

TEST_F(ApiKeyStorageTest, SavesLoadsAndClears) {
  EXPECT_FALSE(storage.loadApiKey());
  const ApiKeySaveResult saved = storage.saveApiKey(kKey);
  EXPECT_TRUE(saved.remembered);
  EXPECT_FALSE(saved.warnUser);
  EXPECT_EQ(storage.loadApiKey(), kKey);
  storage.saveApiKey("sk-ant-replacement-key");
  EXPECT_EQ(storage.loadApiKey(), "sk-ant-replacement-key");
  storage.clearApiKey();
  EXPECT_FALSE(storage.loadApiKey());

  storage.saveApiKey(kKey);
  storage.saveApiKey("");  // the empty text clears
  EXPECT_FALSE(storage.loadApiKey());
}

TEST_F(ApiKeyStorageTest, MovesALegacyKeyOnceIntoTheStore) {
  writeLegacy(kKey);
  EXPECT_EQ(storage.loadApiKey(), kKey);
  EXPECT_TRUE(legacyEntry().is_null());
  EXPECT_EQ(allFiles().find(obfuscateLegacyKey(kKey)), std::string::npos);

  // From now on the store answers; a new legacy entry is not read while it holds a key.
  writeLegacy("sk-ant-older-key-should-stay");
  EXPECT_EQ(storage.loadApiKey(), kKey);
  EXPECT_FALSE(legacyEntry().is_null());
}

TEST_F(ApiKeyStorageTest, KeepsTheLegacyEntryWhenTheStoreCannotTakeIt) {
  writeLegacy(kKey);
  reachable = false;
  fixtures::LogCapture log;
  EXPECT_FALSE(storage.loadApiKey());  // a failed load counts as no key
  EXPECT_TRUE(log.has("Failed to load API key:"));
  EXPECT_EQ(legacyEntry(), obfuscateLegacyKey(kKey));

  reachable = true;
  EXPECT_EQ(storage.loadApiKey(), kKey);
  EXPECT_TRUE(legacyEntry().is_null());
}

TEST_F(ApiKeyStorageTest, AnUnreadableLegacyEntryIsLoggedAndLeftAlone) {
  setStoreValue(stores, kKeystoreStoreFile, kLegacyApiKeyEntry, "%%% not base64");
  fixtures::LogCapture log;
  EXPECT_FALSE(storage.loadApiKey());
  EXPECT_TRUE(log.has("Failed to load API key:"));
  EXPECT_EQ(legacyEntry(), "%%% not base64");
}

TEST_F(ApiKeyStorageTest, ClearingAlsoRemovesALegacyEntrySoTheKeyCannotComeBack) {
  reachable = false;
  writeLegacy(kKey);
  storage.clearApiKey();
  reachable = true;
  EXPECT_FALSE(storage.loadApiKey());
}

TEST_F(ApiKeyStorageTest, WithoutAKeyringTheKeyLivesInMemoryAndTheUserIsWarnedOnce) {
  reachable = false;
  fixtures::LogCapture log;
  ApiKeySaveResult saved = storage.saveApiKey(kKey);
  EXPECT_FALSE(saved.remembered);
  EXPECT_TRUE(saved.warnUser);
  EXPECT_TRUE(storage.keptForThisRunOnly());
  EXPECT_EQ(storage.loadApiKey(), kKey);
  EXPECT_TRUE(log.has("Failed to save API key:"));

  saved = storage.saveApiKey("sk-ant-second-key-in-memory");
  EXPECT_FALSE(saved.remembered);
  EXPECT_FALSE(saved.warnUser);
  EXPECT_EQ(storage.loadApiKey(), "sk-ant-second-key-in-memory");

  // Never written anywhere in the clear, and never logged.
  EXPECT_EQ(allFiles().find("sk-ant-"), std::string::npos);
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("sk-ant-"), std::string::npos);

  storage.clearApiKey();
  EXPECT_FALSE(storage.keptForThisRunOnly());
  EXPECT_FALSE(storage.loadApiKey());
  EXPECT_TRUE(log.has("Failed to clear API key:"));

  // A keyring that comes back takes the next key.
  reachable = true;
  EXPECT_TRUE(storage.saveApiKey(kKey).remembered);
  EXPECT_FALSE(storage.keptForThisRunOnly());
}

TEST(ApiKeyDatabaseRow, IsAlwaysTheEmptyText) {
  fixtures::TempDir dir;
  DatabaseService service(dir.path(), nullptr);
  EXPECT_FALSE(blankApiKeyDatabaseRow(service));  // not open yet: reported, not thrown

  service.initDatabase();
  service.getDatabase().execute(
      "INSERT OR REPLACE INTO settings (key, value) VALUES ('llm_api_key', $1)", {kKey});
  EXPECT_TRUE(blankApiKeyDatabaseRow(service));
  const std::vector<Json> rows =
      service.getDatabase().select("SELECT value FROM settings WHERE key = 'llm_api_key'");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["value"], "");
}

TEST(CredentialStoreKinds, FollowTheConfiguration) {
  EXPECT_NE(dynamic_cast<MemoryCredentialStore*>(makeCredentialStore("memory").get()), nullptr);
  EXPECT_NE(
      dynamic_cast<SecretServiceCredentialStore*>(makeCredentialStore("secret-service").get()),
      nullptr);
  EXPECT_THROW(makeCredentialStore("plain-file"), Error);
}

}  // namespace
}  // namespace kesto
