#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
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

// A minisign signature whose trusted comment has been checked against the key.
struct MinisignSignature {
  bool prehashed = true;  // "ED": signs the BLAKE2b-512 hash; "Ed" (legacy): the message
  std::array<uint8_t, 64> signature{};
  std::string trustedComment;  // the text after "trusted comment: "
};

// Reads a minisign signature file (four lines: untrusted comment, the signature, "trusted
// comment:", the global signature), given as the file's text or as the standard base64
// encoding of it, made with `publicKey` (the key id must match), and checks the global
// signature over the trusted comment, so the comment can be trusted before the signed
// file is at hand. Throws kesto::Error with the reason when it does not hold.
MinisignSignature readMinisignSignature(const MinisignPublicKey& publicKey,
                                        std::string_view signatureText);

// Checks `message` against a signature read above. Throws kesto::Error when it differs.
void verifyMinisignMessage(const MinisignPublicKey& publicKey, const MinisignSignature& signature,
                           std::string_view message);

// The same for the whole file open as `fd` (read from its start, never loaded whole into
// memory).
void verifyMinisignFile(const MinisignPublicKey& publicKey, const MinisignSignature& signature,
                        int fd);

// Both checks at once: both algorithms are accepted. Returns the trusted comment.
std::string verifyMinisignSignature(const MinisignPublicKey& publicKey,
                                    std::string_view signatureText, std::string_view message);

}  // namespace kesto
