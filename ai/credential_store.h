#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kesto {

// Where the API key is kept: one secret item of the program. Implementations are
// thread-safe and blocking (the keyring is a D-Bus round trip that may wait for an unlock
// prompt): call them on a worker. Failures throw kesto::Error with a text that never holds
// the secret.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The stored secret, or none.
  virtual std::optional<std::string> read() = 0;
  // Creates or replaces the item.
  virtual void write(const std::string& secret) = 0;
  // Deletes the item; deleting an absent item is no failure.
  virtual void erase() = 0;
};

// Keeps the secret in this process only, for the run (KESTO_CREDENTIAL_STORE=memory, tests).
class MemoryCredentialStore final : public CredentialStore {
 public:
  std::optional<std::string> read() override;
  void write(const std::string& secret) override;
  void erase() override;

 private:
  std::mutex mutex_;
  std::optional<std::string> secret_;
};

// The desktop keyring through the Secret Service (libsecret). The item:
//  - schema "com.kesto.app.ApiKey" (attributes typed as strings, no other flags);
//  - attributes "application" = "com.kesto.app" and "account" = the account given here,
//    "anthropic-api-key" for the program (tests pass their own, so they never touch a
//    user's real item);
//  - label "Kesto Anthropic API key", in the default collection.
// Any failure to reach the service (no session bus, no keyring running, a locked keyring
// whose unlock was refused) throws kesto::Error with libsecret's message.
class SecretServiceCredentialStore final : public CredentialStore {
 public:
  static constexpr const char* kSchemaName = "com.kesto.app.ApiKey";
  static constexpr const char* kApplication = "com.kesto.app";
  static constexpr const char* kDefaultAccount = "anthropic-api-key";
  static constexpr const char* kLabel = "Kesto Anthropic API key";

  explicit SecretServiceCredentialStore(std::string account = kDefaultAccount);

  std::optional<std::string> read() override;
  void write(const std::string& secret) override;
  void erase() override;

 private:
  const std::string account_;
};

// The store KESTO_CREDENTIAL_STORE names: "memory" or "secret-service".
std::unique_ptr<CredentialStore> makeCredentialStore(const std::string& kind);

}  // namespace kesto
