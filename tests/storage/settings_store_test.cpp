/*
 * Checks the settings kept in a JSON file, the copies of the base currency and the model kept in
 * the database, and the timed cache stored beside them. Loading is lenient and puts a default in
 * place of a bad value, while parsing changes is strict and throws. A save goes to the file first
 * and then to the database, so restoreSettingsMirror has to make the copies level again after an
 * interrupted save.
 */
#include "storage/settings_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "common/error.h"
#include "currency/currency_table.h"
#include "storage/cache_store.h"
#include "storage/database_settings_store.h"
#include "storage/store_access.h"
#include "tests/storage/store_fixture.h"

namespace kesto {
namespace {

// The rule handed to restoreSettingsMirror. The match is exact: the cases below expect "eur" and
// "EUR " to be refused.
bool offered(std::string_view code) {
  return findCurrency(code).has_value();
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SettingsStoreTest : public fixtures::StoreTest {
 protected:
  fixtures::TempDir data;
  // Declared after data because members are built in order and this one needs its path.
  KeyValueStores stores{data.path()};
};

TEST_F(SettingsStoreTest, WithoutAFileEverySettingIsItsDefaultAndNothingIsCreated) {
  EXPECT_EQ(loadSettings(stores).toJson(), (Json{{"provider", "anthropic"},
                                                 {"model", "claude-sonnet-5"},
                                                 {"hideRecurring", false},
                                                 {"baseCurrency", "USD"},
                                                 {"incomeBracket", nullptr},
                                                 {"householdSize", "2"},
                                                 {"hideBenchmarkCard", false},
                                                 {"excludeCreditCardPaymentsOnImport", true},
                                                 {"debugAiProcessing", false},
                                                 {"parallelExtractionCalls", 4}}));
  EXPECT_TRUE(std::filesystem::is_empty(data.path()));
}

TEST_F(SettingsStoreTest, NullAndWrongValuesReadAsDefaults) {
  {
    // A bad value costs just its own setting: the valid baseCurrency and
    // excludeCreditCardPaymentsOnImport beside the bad ones still count. "Anthropic" fails because
    // the choices are case-sensitive.
    std::ofstream(data / "settings.json")
        << R"({"householdSize": null, "incomeBracket": "rich", "model": 5,
              "baseCurrency": "EUR", "excludeCreditCardPaymentsOnImport": false,
              "hideRecurring": "yes", "provider": "Anthropic"})";
  }
  const Settings s = loadSettings(stores);
  EXPECT_EQ(s.householdSize, "2");
  // A text outside a setting's choices (edited by hand) is ignored like a wrong type.
  EXPECT_EQ(s.incomeBracket, std::nullopt);
  EXPECT_EQ(s.provider, "anthropic");
  EXPECT_EQ(s.model, "claude-sonnet-5");
  EXPECT_FALSE(s.hideRecurring);
  EXPECT_EQ(s.baseCurrency, "EUR");
  EXPECT_FALSE(s.excludeCreditCardPaymentsOnImport);
}

TEST_F(SettingsStoreTest, ParallelCallsAreAWholeNumberFromOneToEight) {
  struct Case {
    const char* stored;
    int read;
  };
  // Values out of range fall back to the default 4 and are not moved to the nearest limit: 9 reads
  // as 4, not 8. A number in quotes and a fraction do the same.
  for (const Case c :
       {Case{"2", 2}, Case{"8", 8}, Case{"0", 4}, Case{"9", 4}, Case{"\"3\"", 4}, Case{"2.5", 4}}) {
    SCOPED_TRACE(c.stored);
    {
      std::ofstream(data / "settings.json") << R"({"parallelExtractionCalls": )" << c.stored << "}";
    }
    KeyValueStores fresh{data.path()};  // a store reads its file once
    EXPECT_EQ(loadSettings(fresh).parallelExtractionCalls, c.read);
  }
  EXPECT_EQ(parseSettingsChanges(Json{{"parallelExtractionCalls", 3}}).settings,
            (Json{{"parallelExtractionCalls", 3}}));
  try {
    // The same 0 that loading replaces quietly is refused when it comes in as a change.
    parseSettingsChanges(Json{{"parallelExtractionCalls", 0}});
    ADD_FAILURE() << "0 was accepted";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Setting \"parallelExtractionCalls\" cannot be 0");
  }
}

TEST_F(SettingsStoreTest, AnUnreadableFileGivesDefaultsAndIsKeptBeforeTheNextWrite) {
  const std::string bad = R"({"model": "mine", )";
  { std::ofstream(data / "settings.json") << bad; }
  EXPECT_EQ(loadSettings(stores).model, "claude-sonnet-5");
  bool logged = false;
  // rfind with position 0 tests for a prefix; the reason after the colon is left uncompared.
  for (const auto& line : logs.lines()) {
    logged |= line.rfind("Failed to load settings store, using defaults:", 0) == 0;
  }
  EXPECT_TRUE(logged);
  EXPECT_EQ(readAll(data / "settings.json"), bad);

  EXPECT_TRUE(saveSettings(stores, service, parseSettingsChanges(Json{{"provider", "openai"}})));
  // The user's broken text survives under a second name, and the new file holds the saved setting
  // without any defaults written out.
  EXPECT_EQ(readAll(data / "settings.json.unreadable"), bad);
  EXPECT_EQ(Json::parse(readAll(data / "settings.json")), (Json{{"provider", "openai"}}));
  EXPECT_EQ(loadSettings(stores).provider, "openai");
}

TEST_F(SettingsStoreTest, SavingWritesPresentSettingsAndMirrorsTwoIntoTheDatabase) {
  // A null model counts as absent and is not written, while a null incomeBracket is a value of its
  // own and is stored. The apiKey is split off into its own field and never reaches the settings
  // file.
  const SettingsChanges changes = parseSettingsChanges(Json{{"baseCurrency", "EUR"},
                                                            {"model", nullptr},
                                                            {"incomeBracket", nullptr},
                                                            {"hideBenchmarkCard", true},
                                                            {"apiKey", "sk"}});
  EXPECT_EQ(changes.apiKey, "sk");
  EXPECT_TRUE(saveSettings(stores, service, changes));
  EXPECT_EQ(
      Json::parse(readAll(data / "settings.json")),
      (Json{{"baseCurrency", "EUR"}, {"incomeBracket", nullptr}, {"hideBenchmarkCard", true}}));
  EXPECT_EQ(getSetting(service, kDbSettingBaseCurrency), "EUR");
  EXPECT_EQ(getSetting(service, kDbSettingLlmModel), std::nullopt);

  for (const Json& refused : {Json{{"provider", "other"}}, Json{{"householdSize", "4"}},
                              Json{{"hideRecurring", "true"}}, Json{{"apiKey", 1}}}) {
    EXPECT_THROW(parseSettingsChanges(refused), Error) << refused.dump();
  }

  // The database is closed: the file write happens, the mirror fails, the rest is skipped.
  service.closeDatabase();
  // Settings are saved one at a time and model comes before householdSize. So model is in the file
  // when its database copy fails, and householdSize is not reached.
  EXPECT_FALSE(saveSettings(stores, service,
                            parseSettingsChanges(Json{{"model", "m2"}, {"householdSize", "1"}})));
  EXPECT_EQ(getStoreValue(stores, kSettingsStoreFile, "model"), "m2");
  EXPECT_EQ(getStoreValue(stores, kSettingsStoreFile, "householdSize"), nullptr);
}

// A save killed between its file write and its database write leaves the database copy of
// the setting behind the file; the start-up puts it level again.
TEST_F(SettingsStoreTest, TheDatabaseCopiesAreMadeEqualToTheFileAgain) {
  setSetting(service, kDbSettingBaseCurrency, "USD");
  setSetting(service, kDbSettingLlmModel, "m1");
  { std::ofstream(data / "settings.json") << R"({"baseCurrency": "EUR", "model": "m2"})"; }
  restoreSettingsMirror(stores, service, offered);
  EXPECT_EQ(getSetting(service, kDbSettingBaseCurrency), "EUR");
  EXPECT_EQ(getSetting(service, kDbSettingLlmModel), "m2");
}

TEST_F(SettingsStoreTest, TheDatabaseCopiesStayWhenTheFileHoldsNoTextForThem) {
  setSetting(service, kDbSettingLlmModel, "m1");
  // The first file has a model that is no text and the second is cut off. In neither case may the
  // repair overwrite the database copy or invent a missing one.
  for (const char* file : {R"({"model": 5, "householdSize": "1"})", R"({"model": "m2", )"}) {
    fixtures::TempDir other;
    { std::ofstream(other / "settings.json") << file; }
    KeyValueStores otherStores(other.path());
    restoreSettingsMirror(otherStores, service, offered);
    EXPECT_EQ(getSetting(service, kDbSettingLlmModel), "m1") << file;
    EXPECT_EQ(getSetting(service, kDbSettingBaseCurrency), std::nullopt) << file;
  }
}

// A base currency outside the offered list makes every conversion fail: the repair keeps the
// last valid one (the database copy) or the default, in both places.
TEST_F(SettingsStoreTest, TheRepairNeverKeepsABaseCurrencyThatIsNotOffered) {
  // A valid code in the file wins, as with JPY. Otherwise a valid database copy is taken, so "eur"
  // with GBP gives GBP, and with no valid copy either, USD. A file without the setting stays
  // without it, and just the database copy is repaired.
  const struct {
    const char* file;
    std::optional<std::string> database;
    Json fileAfter;
    std::string databaseAfter;
  } cases[] = {
      {R"({"baseCurrency": ""})", "EUR", "EUR", "EUR"},
      {R"({"baseCurrency": "eur"})", "GBP", "GBP", "GBP"},
      {R"({"baseCurrency": "XXX"})", std::nullopt, "USD", "USD"},
      {R"({"baseCurrency": "eur"})", "eur", "USD", "USD"},
      {R"({"baseCurrency": "EUR "})", "", "USD", "USD"},
      {R"({"model": "m"})", "eur", nullptr, "USD"},
      {R"({"baseCurrency": "JPY"})", "eur", "JPY", "JPY"},
  };
  for (const auto& c : cases) {
    fixtures::TempDir other;
    { std::ofstream(other / "settings.json") << c.file; }
    KeyValueStores otherStores(other.path());
    // The cases share one database, so the row left by the case before must go.
    db().execute("DELETE FROM settings");
    if (c.database) setSetting(service, kDbSettingBaseCurrency, *c.database);
    logs.clear();
    restoreSettingsMirror(otherStores, service, offered);
    EXPECT_EQ(getStoreValue(otherStores, kSettingsStoreFile, "baseCurrency"), c.fileAfter)
        << c.file;
    EXPECT_EQ(getSetting(service, kDbSettingBaseCurrency), c.databaseAfter) << c.file;
    // With JPY the file was valid, so no warning is required; the other cases replace a bad code
    // and must log it first.
    if (c.fileAfter != "JPY") {
      const std::vector<std::string> lines = logs.lines();
      ASSERT_FALSE(lines.empty()) << c.file;
      EXPECT_NE(lines.front().find("not an offered currency"), std::string::npos) << c.file;
    }
  }
}

TEST_F(SettingsStoreTest, CachedValuesLiveStrictlyLessThanTheirTimeToLive) {
  using std::chrono::milliseconds;
  const milliseconds ttl(1000);
  int fetches = 0;
  // Returns 1, 2, 3 in turn, so the value shows which fetch an answer came from.
  auto fetch = [&] { return Json(++fetches); };
  auto failing = []() -> Json { throw Error("NETWORK_ERROR"); };

  EXPECT_THROW(cachedFetch(stores, clock, "k", ttl, false, failing), Error);  // nothing cached
  EXPECT_EQ(cachedFetch(stores, clock, "k", ttl, false, fetch), 1);
  clock.advance(999);
  EXPECT_EQ(cachedFetch(stores, clock, "k", ttl, false, fetch), 1);
  clock.advance(1);  // exactly one time to live
  EXPECT_EQ(cachedFetch(stores, clock, "k", ttl, false, fetch), 2);
  // The entry carries the time of the second fetch, 999 + 1 ms after the first, so its time to
  // live starts again from there.
  EXPECT_EQ(readCacheEntry(stores, "k")->fetchedAtMs, kNowMs + 1000);
  EXPECT_EQ(cachedFetch(stores, clock, "k", ttl, true, fetch), 3);  // forced
  // Even a forced refresh falls back to the cached value when the fetch fails.
  EXPECT_EQ(cachedFetch(stores, clock, "k", ttl, true, failing), 3);
  clock.advance(5000);
  EXPECT_EQ(cachedFetch(stores, clock, "k", ttl, false, failing), 3);  // stale beats nothing

  // A value stored without its fetch time has no known age, so it reads as if there were no entry.
  setStoreValue(stores, kCacheStoreFile, "bare", Json{{"value", 1}});
  EXPECT_EQ(readCacheEntry(stores, "bare"), std::nullopt);
  EXPECT_EQ(readCacheEntry(stores, "absent"), std::nullopt);
}

}  // namespace
}  // namespace kesto
