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
#include "tests/support/core_calls.h"
#include "tests/support/file_bytes.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace kesto::fixtures {

using Answer = OpAnswer;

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
    return beginOp(*core, op, std::move(args));
  }
  Answer run(const std::string& op, Json args = Json::object()) {
    return runOp(*core, op, std::move(args));
  }

  // Key-storage work runs in the order asked: once this answers, every earlier load or save
  // (the start-up load too) has finished.
  std::string storedKey() {
    const Answer key = run("settings/loadApiKey");
    EXPECT_TRUE(key.ok) << key.value.dump();
    return key.value.is_string() ? key.value.get<std::string>() : "";
  }
  void settle() { storedKey(); }

  Json area(const std::string& name) { return areaState(*core, name); }
  Json settingsState() { return area("settings"); }
  std::vector<std::string> toastTexts(const std::string& type) {
    return toastMessages(*core, type);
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
      if (!entry.is_regular_file()) continue;
      std::string bytes;
      try {
        bytes = readFile(entry.path());
      } catch (const std::runtime_error&) {
        continue;  // a journal or temporary file the running core removed since the listing
      }
      if (bytes.find(text) != std::string::npos) found.push_back(entry.path().filename().string());
    }
    return found;
  }

  TempDir tmp;
  LogCapture logs;  // declared before the core, so it outlives every log line of it
  std::string anthropicBaseUrl = "http://127.0.0.1:9";
  std::unique_ptr<AppCore> core;
};

}  // namespace kesto::fixtures
