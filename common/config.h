#pragma once

#include <filesystem>
#include <string>

namespace kesto {

inline constexpr const char* kProductName = "Kesto";
inline constexpr const char* kAppIdentifier = "com.kesto.app";
inline constexpr const char* kAppVersion = KESTO_VERSION;

// Run-time configuration. Defaults are the product's; environment variables override them
// for development and tests.
struct Config {
  std::filesystem::path dataDir;   // KESTO_DATA_DIR
  int port = 0;                    // KESTO_PORT, 0 = a free port
  bool noWindow = false;           // KESTO_NO_WINDOW=1, or no display
  std::string anthropicBaseUrl;    // KESTO_ANTHROPIC_BASE_URL
  std::string frankfurterBaseUrl;  // KESTO_FRANKFURTER_BASE_URL
  std::string updateEndpoint;      // KESTO_UPDATE_ENDPOINT
  std::string updatePubkey;        // KESTO_UPDATE_PUBKEY
  std::string updateNoticeUrl;     // KESTO_UPDATE_NOTICE_URL, empty = no such service
  std::string feedbackUrl;         // KESTO_FEEDBACK_URL, empty = feedback not switched on
  std::string credentialStore;     // KESTO_CREDENTIAL_STORE: "secret-service" or "memory"

  // Reads the environment. Throws kesto::Error for a value that cannot be used.
  static Config fromEnvironment();
};

// The per-user data directory when KESTO_DATA_DIR is not set:
// $XDG_DATA_HOME/com.kesto.app, else ~/.local/share/com.kesto.app.
std::filesystem::path defaultDataDir();

}  // namespace kesto
