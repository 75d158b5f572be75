#include "app/settings_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/settings_currency.h"
#include "src/allow_list.h"
#include "src/linux_files.h"
#include "storage/database_settings_store.h"
#include "storage/transaction_store.h"
#include "tests/app/settings_fixture.h"
#include "tests/support/scripted_dialogs.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

using fixtures::ScriptedDialogs;
using Kind = ScriptedDialogs::Kind;

Transaction sample(const std::string& id) {
  Transaction t;
  t.id = id;
  t.date = "2026-01-05";
  t.merchant = "Shop " + id;
  t.merchantNormalized = "SHOP " + id;
  t.amount = -10;
  t.category = "groceries";
  t.createdAt = t.updatedAt = "2026-01-05T00:00:00.000Z";
  return t;
}

class SettingsDataTest : public fixtures::SettingsCoreTest {
 protected:
  void startWithHost() {
    core.reset();
    Config config;
    config.dataDir = tmp / "data";
    config.anthropicBaseUrl = anthropicBaseUrl;
    HostServices host;
    host.dialogs = &dialogs;
    host.files = &files;
    core = std::make_unique<AppCore>(config, host);
    events = core->events().subscribe();
    core->start();
    settle();
  }
  void addTransaction(const std::string& id) {
    core->call([&] {
      insertTransaction(core->database(), sample(id));
      return Json(nullptr);
    });
  }
  std::string transactionIds() {
    return core->call([this] {
      std::string ids;
      core->database().getDatabase().each("SELECT id FROM transactions ORDER BY id", {},
                                          [&](const Row& r) { ids += r.text(0) + " "; });
      return Json(ids);
    });
  }
  bool restartAnnounced() {
    while (auto event = events->next(std::chrono::milliseconds(0))) {
      if (event->type == "restart") return true;
    }
    return false;
  }

  fixtures::TempDir outside;
  AllowList allowList{tmp / "data"};
  LinuxFiles files{allowList};
  ScriptedDialogs dialogs{allowList};
  std::shared_ptr<Subscription> events;
};

TEST_F(SettingsDataTest, BackupRoundTripRestoresTheSavedData) {
  startWithHost();
  addTransaction("a");
  dialogs.savedAs = (outside / "kesto-backup.db").string();
  EXPECT_EQ(run("settings/exportBackup").value, (Json{{"saved", true}}));
  const ScriptedDialogs::Asked save = dialogs.last(Kind::save);
  EXPECT_EQ(save.text, "kesto-backup.db");
  ASSERT_EQ(save.filters.size(), 1u);
  EXPECT_EQ(save.filters[0].name, "SQLite Database");
  EXPECT_FALSE(fs::exists(tmp / "data" / "kesto.db.export"));

  addTransaction("b");
  ASSERT_TRUE(run("settings/changeBaseCurrency", {{"baseCurrency", "EUR"}}).ok);
  dialogs.picked = {*dialogs.savedAs};
  restartAnnounced();  // drop what came before
  EXPECT_EQ(run("settings/importBackup").value, (Json{{"restored", true}}));
  EXPECT_EQ(dialogs.texts(Kind::confirm),
            std::vector<std::string>{"This will replace all current data. Are you sure?"});
  EXPECT_EQ(transactionIds(), "a ");
  run("settings/loadDatabaseStats");  // queued behind the restart
  EXPECT_TRUE(restartAnnounced());
  EXPECT_TRUE(toastTexts("error").empty());
  // The backup held no EUR; the database copy follows the settings file again, as imports read it.
  EXPECT_NE(databaseSettings().dump().find("\"EUR\""), std::string::npos);
}

TEST_F(SettingsDataTest, AFileThatIsNoBackupLeavesTheDataUnchanged) {
  startWithHost();
  addTransaction("mine");
  std::ofstream(outside / "notes.db") << "this is a text file";
  dialogs.picked = {(outside / "notes.db").string()};
  EXPECT_EQ(run("settings/importBackup").value, (Json{{"restored", false}}));
  EXPECT_EQ(transactionIds(), "mine ");
  EXPECT_EQ(
      toastTexts("error"),
      std::vector<std::string>{"Could not restore the backup. Your existing data is unchanged."});
  EXPECT_TRUE(logs.has("Import backup failed:"));
  EXPECT_FALSE(restartAnnounced());
  EXPECT_FALSE(fs::exists(tmp / "data" / "kesto.db.restore"));
}

TEST_F(SettingsDataTest, CancelledDialogsAndARefusalChangeNothing) {
  startWithHost();
  addTransaction("mine");
  dialogs.savedAs.reset();
  EXPECT_EQ(run("settings/exportBackup").value, (Json{{"saved", false}}));
  EXPECT_EQ(run("settings/exportTransactionsCsv").value, (Json{{"saved", false}}));
  dialogs.picked.clear();
  EXPECT_EQ(run("settings/importBackup").value, (Json{{"restored", false}}));
  EXPECT_TRUE(dialogs.texts(Kind::confirm).empty());

  std::ofstream(outside / "other.db") << "x";
  dialogs.picked = {(outside / "other.db").string()};
  dialogs.confirmed = false;
  EXPECT_EQ(run("settings/importBackup").value, (Json{{"restored", false}}));
  EXPECT_EQ(transactionIds(), "mine ");
  EXPECT_TRUE(area("toast")["toasts"].empty());
  EXPECT_FALSE(fs::exists(tmp / "data" / "kesto.db.export"));
}

TEST_F(SettingsDataTest, ExportFailureIsShown) {
  startWithHost();
  dialogs.savedAs = (outside / "no-such-folder" / "kesto-backup.db").string();
  EXPECT_EQ(run("settings/exportBackup").value, (Json{{"saved", false}}));
  EXPECT_EQ(toastTexts("error"), std::vector<std::string>{"Could not export the backup."});
  EXPECT_TRUE(logs.has("Export backup failed:"));
}

TEST_F(SettingsDataTest, CsvExportReadsTheStoresWithoutThePageOpen) {
  startWithHost();
  addTransaction("a");
  dialogs.savedAs = (outside / "all.csv").string();
  EXPECT_EQ(run("settings/exportTransactionsCsv").value, (Json{{"saved", true}}));
  EXPECT_EQ(dialogs.last(Kind::save).text, "kesto-transactions.csv");
  const std::string csv = fixtures::readFile(outside / "all.csv");
  EXPECT_NE(csv.find("Shop a"), std::string::npos);
  EXPECT_NE(csv.find("Groceries"), std::string::npos);
}

TEST_F(SettingsDataTest, ClearAllDataKeepsGroupsAndSettings) {
  startWithHost();
  ASSERT_TRUE(run("settings/changeBaseCurrency", {{"baseCurrency", "EUR"}}).ok);
  addTransaction("a");
  core->call([&] {
    Database& db = core->database().getDatabase();
    db.execute("INSERT INTO category_groups (id, name, sort_order) VALUES ('g', 'Home', 0)");
    db.execute(
        "INSERT INTO category_group_members (group_id, category_id) VALUES ('g', 'groceries')");
    db.execute("UPDATE categories SET name = 'Food' WHERE id = 'groceries'");
    db.execute(
        "INSERT INTO categories (id, name, color, icon, sort_order) VALUES ('mine', 'Mine', "
        "'#000000', 'x', 99)");
    return Json(nullptr);
  });
  EXPECT_EQ(run("settings/clearAllData").value, (Json{{"cleared", true}}));
  const Json figures = core->call([this] {
    Database& db = core->database().getDatabase();
    return Json{
        {"transactions", *db.selectInteger("SELECT COUNT(*) FROM transactions")},
        {"groups", *db.selectInteger("SELECT COUNT(*) FROM category_groups")},
        {"members", *db.selectInteger("SELECT COUNT(*) FROM category_group_members")},
        {"mine", *db.selectInteger("SELECT COUNT(*) FROM categories WHERE id = 'mine'")},
        {"groceries", db.select("SELECT name FROM categories WHERE id = 'groceries'")[0]["name"]}};
  });
  EXPECT_EQ(figures, (Json{{"transactions", 0},
                           {"groups", 1},
                           {"members", 0},
                           {"mine", 0},
                           {"groceries", "Groceries"}}));
  EXPECT_EQ(settingsState()["baseCurrency"], "EUR");
  run("settings/loadDatabaseStats");
  EXPECT_TRUE(restartAnnounced());
}

TEST_F(SettingsDataTest, ChangingTheBaseCurrencySavesItEverywhereAndSaysSo) {
  startWithHost();
  EXPECT_TRUE(run("settings/changeBaseCurrency", {{"baseCurrency", "EUR"}}).ok);
  EXPECT_EQ(settingsState()["baseCurrency"], "EUR");
  EXPECT_NE(settingsFile().find("\"EUR\""), std::string::npos);
  EXPECT_NE(databaseSettings().dump().find("\"base_currency\""), std::string::npos);
  EXPECT_EQ(toastTexts("info"), std::vector<std::string>{baseCurrencyChangedMessage("EUR")});
  EXPECT_EQ(baseCurrencyChangedMessage("EUR"),
            "Base currency set to EUR. Amounts already stored keep the values they were imported "
            "with and are not converted. Statements imported from now on are converted to EUR.");
  EXPECT_FALSE(run("settings/changeBaseCurrency", {{"baseCurrency", "XYZ"}}).ok);

  const Json currencies = run("settings/listCurrencies").value;
  bool euro = false;
  for (const Json& c : currencies) euro |= c["label"] == "EUR — Euro (€)";
  EXPECT_TRUE(euro);
}

TEST_F(SettingsDataTest, StatsCountRowsAndSizeTheFile) {
  startWithHost();
  addTransaction("a");
  const Json stats = run("settings/loadDatabaseStats").value;
  EXPECT_EQ(stats["totalTransactions"], 1);
  EXPECT_EQ(stats["totalStatements"], 0);
  EXPECT_EQ(stats["databaseSizeBytes"], fs::file_size(tmp / "data" / "kesto.db"));
  EXPECT_EQ(stats["databaseSizeText"],
            formatDatabaseSize(fs::file_size(tmp / "data" / "kesto.db")));
}

TEST(DatabaseSize, PicksTheLargestUnitNotAboveTheSize) {
  const std::pair<uint64_t, const char*> cases[] = {{0, "0 B"},
                                                    {512, "512 B"},
                                                    {1023, "1023 B"},
                                                    {1024, "1.0 KB"},
                                                    {1536, "1.5 KB"},
                                                    {12ull << 20, "12.0 MB"},
                                                    {3ull << 30, "3.0 GB"},
                                                    {5000ull << 30, "5000.0 GB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formatDatabaseSize(bytes), text) << bytes;
}

}  // namespace
}  // namespace kesto
