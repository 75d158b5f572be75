#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

// A minisign public key: the signature algorithm's key id and the Ed25519 key.
struct MinisignPublicKey {
  std::array<uint8_t, 8> keyId{};
  std::array<uint8_t, 32> key{};
};

// Reads a public key given either as the two-line public-key file (an "untrusted comment:"
// line, then the key line) or as the standard base64 encoding of that file. Throws
// kesto::Error for anything else.
MinisignPublicKey parseMinisignPublicKey(std::string_view text);

// Checks `message` against a minisign signature file (four lines: untrusted comment, the
// signature, "trusted comment:", the global signature), given as the file's text or as the
// standard base64 encoding of it. Both the prehashed ("ED", BLAKE2b-512 of the message) and
// the legacy ("Ed", the message itself) algorithms are accepted; the key id must match and
// the global signature over the trusted comment must verify. Throws kesto::Error with the
// reason when the signature does not hold.
void verifyMinisignSignature(const MinisignPublicKey& publicKey, std::string_view signature,
                             std::string_view message);

}  // namespace kesto
