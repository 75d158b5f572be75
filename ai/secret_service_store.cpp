/*
 * Keeps one secret per account in the desktop keyring through libsecret's synchronous calls, which
 * block the calling thread until the keyring answers. Reading, writing and erasing find the item
 * by the same schema and the same two attributes, so a change to either must be made for all
 * three, and items stored earlier would no longer be found. Failures reported by libsecret become
 * exceptions.
 */
#include <libsecret/secret.h>

#include <memory>

#include "ai/credential_store.h"
#include "common/error.h"

namespace kesto {
namespace {

// The entry with the null name ends the attribute list. The static object gives every call the
// same schema at a stable address.
const SecretSchema& apiKeySchema() {
  static const SecretSchema schema = {SecretServiceCredentialStore::kSchemaName,
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return schema;
}

struct ErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

// libsecret wipes the secret's memory when it is freed.
struct SecretDeleter {
  void operator()(gchar* s) const { secret_password_free(s); }
};
using SecretPtr = std::unique_ptr<gchar, SecretDeleter>;

[[noreturn]] void fail(const char* what, GError* raw) {
  // Takes ownership first, so the GError is freed while the exception unwinds; its message has
  // been copied into the exception by then.
  ErrorPtr error(raw);
  throw Error(std::string(what) + ": " +
              (error && error->message ? error->message : "unknown keyring failure"));
}

}  // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(std::string account)
    : account_(std::move(account)) {}

std::optional<std::string> SecretServiceCredentialStore::read() {
  GError* error = nullptr;
  // The trailing arguments are attribute name and value pairs ended by a null pointer. The names
  // must match those in apiKeySchema, and leaving out the final null would make libsecret read
  // past the arguments.
  SecretPtr secret(secret_password_lookup_sync(&apiKeySchema(), nullptr, &error, "application",
                                               kApplication, "account", account_.c_str(), nullptr));
  // The error is checked before the result, because a null result stands both for a failed lookup
  // and for an item that does not exist.
  if (error) fail("Cannot read from the keyring", error);
  if (!secret) return std::nullopt;
  // Copies the value before secret releases libsecret's buffer on return.
  return std::string(secret.get());
}

void SecretServiceCredentialStore::write(const std::string& secret) {
  GError* error = nullptr;
  // If an item with the same attributes is already in the collection, libsecret updates it, so
  // writing again replaces the old secret.
  const gboolean stored = secret_password_store_sync(
      &apiKeySchema(), SECRET_COLLECTION_DEFAULT, kLabel, secret.c_str(), nullptr, &error,
      "application", kApplication, "account", account_.c_str(), nullptr);
  if (error) fail("Cannot write to the keyring", error);
  if (!stored) throw Error("Cannot write to the keyring: the item was not stored");
}

void SecretServiceCredentialStore::erase() {
  GError* error = nullptr;
  // False without an error means there was nothing to delete.
  secret_password_clear_sync(&apiKeySchema(), nullptr, &error, "application", kApplication,
                             "account", account_.c_str(), nullptr);
  if (error) fail("Cannot delete from the keyring", error);
}

}  // namespace kesto
