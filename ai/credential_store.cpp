/*
 * Implements the in-memory store, whose methods all take one mutex, and the factory that picks a
 * store by name.
 */
#include "ai/credential_store.h"

#include "common/error.h"

namespace kesto {

std::optional<std::string> MemoryCredentialStore::read() {
  std::lock_guard lock(mutex_);
  return secret_;
}

void MemoryCredentialStore::write(const std::string& secret) {
  std::lock_guard lock(mutex_);
  secret_ = secret;
}

void MemoryCredentialStore::erase() {
  std::lock_guard lock(mutex_);
  secret_.reset();
}

std::unique_ptr<CredentialStore> makeCredentialStore(const std::string& kind) {
  if (kind == "memory") return std::make_unique<MemoryCredentialStore>();
  if (kind == "secret-service") return std::make_unique<SecretServiceCredentialStore>();
  // Names must match exactly and there is no default, so "Memory" ends here too.
  throw Error("Unknown credential store: " + kind);
}

}  // namespace kesto
