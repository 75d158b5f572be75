#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ai/credential_store.h"
#include "app/app_core.h"
#include "storage/database_service.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace kesto::fixtures {

struct Answer {
  bool ok = false;
  Json value;
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A started core over a fresh data directory, with helpers to run operations and read the
// `settings` area. The log is captured for the fixture's whole life.
class SettingsCoreTest : public ::testing::Test {
 protected:
  // Starts (or restarts) the core; the data directory stays.
  void startCore(std::unique_ptr<CredentialStore> credentials = nullptr) {
    core.reset();
    Config config;
    config.dataDir = tmp / "data";
    config.anthropicBaseUrl = anthropicBaseUrl;
    core = std::make_unique<AppCore>(config, HostServices{}, nullptr, std::move(credentials));
    core->start();
    settle();
  }

  // Starts an operation without waiting for it.
  std::future<Answer> begin(const std::string& op, Json args = Json::object()) {
    auto answer = std::make_shared<std::promise<Answer>>();
    std::future<Answer> future = answer->get_future();
    core->invoke(op, std::move(args), Completion([answer](bool ok, Json value) {
                   answer->set_value({ok, std::move(value)});
                 }));
    return future;
  }
  Answer run(const std::string& op, Json args = Json::object()) {
    return begin(op, std::move(args)).get();
  }

  // Key-storage work runs in the order asked: once this answers, every earlier load or save
  // (the start-up load too) has finished.
  std::string storedKey() {
    const Answer key = run("settings/loadApiKey");
    EXPECT_TRUE(key.ok) << key.value.dump();
    return key.value.is_string() ? key.value.get<std::string>() : "";
  }
  void settle() { storedKey(); }

  Json area(const std::string& name) {
    return core->call([this, name] { return core->state().area(name); });
  }
  Json settingsState() { return area("settings"); }
  std::vector<std::string> toastTexts(const std::string& type) {
    std::vector<std::string> texts;
    const Json toasts = area("toast");
    for (const Json& toast : toasts["toasts"]) {
      if (toast["type"] == type) texts.push_back(toast["message"].get<std::string>());
    }
    return texts;
  }
  std::string settingsFile() { return readFile(tmp / "data" / "settings.json"); }
  Json databaseSettings() {
    return core->call([this] {
      return Json(core->database().getDatabase().select("SELECT key, value FROM settings"));
    });
  }

  // Every file under the data directory that holds `text` (the database and its journal
  // files included).
  std::vector<std::string> filesHolding(const std::string& text) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp / "data")) {
      if (entry.is_regular_file() && readFile(entry.path()).find(text) != std::string::npos) {
        found.push_back(entry.path().filename().string());
      }
    }
    return found;
  }

  TempDir tmp;
  LogCapture logs;  // declared before the core, so it outlives every log line of it
  std::string anthropicBaseUrl = "http://127.0.0.1:9";
  std::unique_ptr<AppCore> core;
};

}  // namespace kesto::fixtures
