/*
 * Turns a key into its legacy stored form, exclusive-or and then base64, and back by undoing the
 * steps in reverse.
 */
#include "ai/legacy_key.h"

#include <sodium.h>

#include "common/error.h"

namespace kesto {
namespace {

// Exclusive-or undoes itself, so one function serves both directions: "A" (0x41) with "k" (0x6B)
// gives 0x2A, and 0x2A with "k" gives "A" again. An empty secret would make the modulo divide by
// zero.
std::string applySecret(std::string bytes, std::string_view secret) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(bytes[i] ^ secret[i % secret.size()]);
  }
  return bytes;
}

}  // namespace

std::string obfuscateLegacyKey(std::string_view key, std::string_view secret) {
  const std::string mixed = applySecret(std::string(key), secret);
  const int variant = sodium_base64_VARIANT_ORIGINAL;
  std::string encoded(sodium_base64_encoded_len(mixed.size(), variant), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(),
                    reinterpret_cast<const unsigned char*>(mixed.data()), mixed.size(), variant);
  // The computed length includes the terminating null, which is cut here: 3 bytes need a buffer of
  // 5 for 4 characters.
  encoded.resize(encoded.find('\0'));
  return encoded;
}

std::string deobfuscateLegacyKey(std::string_view stored, std::string_view secret) {
  // Base64 never decodes to more bytes than it has characters, so this is room enough.
  std::string decoded(stored.size(), '\0');
  size_t length = 0;
  const char* end = nullptr;
  const int rc = sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                                   stored.data(), stored.size(), nullptr, &length, &end,
                                   sodium_base64_VARIANT_ORIGINAL);
  // The decoder can report success after stopping at a foreign character, so end must also have
  // reached the end of the input.
  if (rc != 0 || end != stored.data() + stored.size()) {
    throw Error("The legacy API key entry is not base64");
  }
  decoded.resize(length);
  return applySecret(std::move(decoded), secret);
}

}  // namespace kesto
