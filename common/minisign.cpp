#include "common/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

#include "common/error.h"

namespace kesto {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr size_t kSignatureBytes = crypto_sign_BYTES;  // 64

void ensureSodium() {
  if (sodium_init() < 0) throw Error("The cryptography library could not be initialised");
}

std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text) {
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Splits on "\n", dropping one "\r" before each break; a final line break ends the last line.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The file's own text, or the text its base64 encoding stands for.
std::string fileText(std::string_view given, const char* what) {
  std::string_view trimmed = given;
  while (!trimmed.empty() &&
         (trimmed.back() == '\n' || trimmed.back() == '\r' || trimmed.back() == ' ')) {
    trimmed.remove_suffix(1);
  }
  if (trimmed.starts_with(kUntrustedPrefix)) return std::string(given);
  auto decoded = decodeBase64(trimmed);
  if (!decoded) throw Error(std::string("The ") + what + " is neither minisign text nor base64");
  std::string text(decoded->begin(), decoded->end());
  if (!std::string_view(text).starts_with(kUntrustedPrefix)) {
    throw Error(std::string("The ") + what + " is not in minisign format");
  }
  return text;
}

}  // namespace

MinisignPublicKey parseMinisignPublicKey(std::string_view text) {
  ensureSodium();
  const std::string file = fileText(text, "public key");
  const auto lines = splitLines(file);
  if (lines.size() != 2) throw Error("The public key must have two lines");
  const auto keyLine = decodeBase64(lines[1]);
  if (!keyLine || keyLine->size() != 2 + 8 + 32) throw Error("The public key line is malformed");
  if ((*keyLine)[0] != 'E' || (*keyLine)[1] != 'd') {
    throw Error("The public key is not an Ed25519 minisign key");
  }
  MinisignPublicKey key;
  std::memcpy(key.keyId.data(), keyLine->data() + 2, key.keyId.size());
  std::memcpy(key.key.data(), keyLine->data() + 10, key.key.size());
  return key;
}

void verifyMinisignSignature(const MinisignPublicKey& publicKey, std::string_view signature,
                             std::string_view message) {
  ensureSodium();
  const std::string file = fileText(signature, "signature");
  const auto lines = splitLines(file);
  if (lines.size() != 4 || !lines[2].starts_with(kTrustedPrefix)) {
    throw Error("The signature must have four lines with a trusted comment");
  }
  const auto sigLine = decodeBase64(lines[1]);
  if (!sigLine || sigLine->size() != 2 + 8 + kSignatureBytes) {
    throw Error("The signature line is malformed");
  }
  const bool prehashed = (*sigLine)[0] == 'E' && (*sigLine)[1] == 'D';
  const bool legacy = (*sigLine)[0] == 'E' && (*sigLine)[1] == 'd';
  if (!prehashed && !legacy) throw Error("The signature algorithm is not supported");
  if (std::memcmp(sigLine->data() + 2, publicKey.keyId.data(), publicKey.keyId.size()) != 0) {
    throw Error("The signature was made with another key");
  }
  const uint8_t* sig = sigLine->data() + 10;

  int verified = -1;
  if (prehashed) {
    std::array<uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       nullptr, 0);
    verified = crypto_sign_verify_detached(sig, digest.data(), digest.size(), publicKey.key.data());
  } else {
    verified =
        crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(message.data()),
                                    message.size(), publicKey.key.data());
  }
  if (verified != 0) throw Error("The signature does not match the file");

  // The global signature covers the file's signature and the trusted comment, so the
  // comment cannot be swapped.
  const auto globalSig = decodeBase64(lines[3]);
  if (!globalSig || globalSig->size() != kSignatureBytes) {
    throw Error("The global signature is malformed");
  }
  const std::string_view comment = lines[2].substr(kTrustedPrefix.size());
  std::vector<uint8_t> signedComment(sig, sig + kSignatureBytes);
  signedComment.insert(signedComment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(globalSig->data(), signedComment.data(), signedComment.size(),
                                  publicKey.key.data()) != 0) {
    throw Error("The trusted comment's signature does not match");
  }
}

}  // namespace kesto
