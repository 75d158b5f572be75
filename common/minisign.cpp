/*
 * Checks minisign signatures with libsodium. Key and signature texts take the same path: they are
 * unwrapped from an optional outer base64 layer, split into lines, then decoded and cut into
 * fields at fixed offsets. A signature is first read with the key, which checks its key id and
 * trusted comment; the result then goes to the message or file check with the same key. The
 * functions share no state of their own, and a failed check throws.
 */
#include "common/minisign.h"

#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "common/error.h"

namespace kesto {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr size_t kSignatureBytes = crypto_sign_BYTES;  // 64

[[noreturn]] void failWithErrno(const std::string& what) {
  throw Error(what + ": " + std::strerror(errno));
}

// A read-only view of a whole file.
class Mapping {
 public:
  // A failed mmap throws from the constructor, so the destructor does not run and munmap never
  // sees MAP_FAILED. The size must not be zero, which mmap refuses.
  Mapping(int fd, size_t size)
      : size_(size), data_(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)) {
    if (data_ == MAP_FAILED) failWithErrno("Could not read the signed file");
  }
  ~Mapping() { ::munmap(data_, size_); }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  size_t size_;
  void* data_;
};

void ensureSodium() {
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) throw Error("The cryptography library could not be initialised");
}

std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text) {
  // Four characters give at most three bytes, and the extra 3 cover a last incomplete group: 56
  // characters get 45 bytes of room for 42 decoded ones.
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t length = 0;
  const char* end = nullptr;
  // No characters are ignored, so decoding stops at the first foreign one; comparing `end` with
  // the end of the text then rejects input such as a key line with a trailing space.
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
  // The lines are views into `text`, so the caller's string must outlive them. "a\r\nb\n" gives
  // "a" and "b"; empty text gives no lines.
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
  // Trailing breaks and spaces would fail the strict base64 decoding below, so they are dropped
  // for it; plain minisign text is returned as given.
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
  // Two algorithm bytes, eight of key id and 32 of key make 42, which is why the copies below
  // start at offsets 2 and 10.
  if (!keyLine || keyLine->size() != 2 + 8 + 32) throw Error("The public key line is malformed");
  if ((*keyLine)[0] != 'E' || (*keyLine)[1] != 'd') {
    throw Error("The public key is not an Ed25519 minisign key");
  }
  MinisignPublicKey key;
  std::memcpy(key.keyId.data(), keyLine->data() + 2, key.keyId.size());
  std::memcpy(key.key.data(), keyLine->data() + 10, key.key.size());
  return key;
}

MinisignSignature readMinisignSignature(const MinisignPublicKey& publicKey,
                                        std::string_view signatureText) {
  ensureSodium();
  const std::string file = fileText(signatureText, "signature");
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
  MinisignSignature parsed;
  parsed.prehashed = prehashed;
  std::memcpy(parsed.signature.data(), sigLine->data() + 10, kSignatureBytes);
  // Copied into a string because the line is a view into `file`, which ends with this function.
  parsed.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));

  // The global signature covers the file's signature and the trusted comment, so the
  // comment cannot be swapped.
  const auto globalSig = decodeBase64(lines[3]);
  if (!globalSig || globalSig->size() != kSignatureBytes) {
    throw Error("The global signature is malformed");
  }
  // The signed bytes are the 64 raw signature bytes followed directly by the comment without its
  // prefix, so a 10-character comment makes 74 bytes.
  std::vector<uint8_t> signedComment(parsed.signature.begin(), parsed.signature.end());
  signedComment.insert(signedComment.end(), parsed.trustedComment.begin(),
                       parsed.trustedComment.end());
  if (crypto_sign_verify_detached(globalSig->data(), signedComment.data(), signedComment.size(),
                                  publicKey.key.data()) != 0) {
    throw Error("The trusted comment's signature does not match");
  }
  return parsed;
}

void verifyMinisignMessage(const MinisignPublicKey& publicKey, const MinisignSignature& signature,
                           std::string_view message) {
  ensureSodium();
  const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
  int verified = -1;
  if (signature.prehashed) {
    std::array<uint8_t, crypto_generichash_BYTES_MAX> digest{};
    // The hash itself is the message given to Ed25519. verifyMinisignFile must compute the same
    // unkeyed hash of the same length, or the two would disagree about a signature.
    crypto_generichash(digest.data(), digest.size(), bytes, message.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                           publicKey.key.data());
  } else {
    verified = crypto_sign_verify_detached(signature.signature.data(), bytes, message.size(),
                                           publicKey.key.data());
  }
  if (verified != 0) throw Error("The signature does not match the file");
}

void verifyMinisignFile(const MinisignPublicKey& publicKey, const MinisignSignature& signature,
                        int fd) {
  ensureSodium();
  struct stat info {};
  if (::fstat(fd, &info) != 0) failWithErrno("Could not read the signed file");
  const auto size = static_cast<size_t>(info.st_size);
  if (!signature.prehashed) {
    // The legacy algorithm signs the bytes themselves: they are mapped, not read in.
    if (size == 0) return verifyMinisignMessage(publicKey, signature, {});
    // The mapping must live until the check returns, as bytes() points into it. An empty file has
    // already been handled above.
    const Mapping mapping(fd, size);
    return verifyMinisignMessage(publicKey, signature, mapping.bytes());
  }
  crypto_generichash_state state;
  std::array<uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_init(&state, nullptr, 0, digest.size());
  std::vector<unsigned char> buffer(1 << 16);
  for (off_t offset = 0;;) {
    // pread takes its own offset, so the caller's file position is neither used nor moved. A
    // 150000-byte file may arrive as 65536, 65536 and 18928 bytes, then 0 ends the loop; shorter
    // reads work too.
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
    if (n < 0) {
      // An interrupted read has delivered nothing, so it is repeated at the same offset.
      if (errno == EINTR) continue;
      failWithErrno("Could not read the signed file");
    }
    if (n == 0) break;
    crypto_generichash_update(&state, buffer.data(), static_cast<size_t>(n));
    offset += n;
  }
  crypto_generichash_final(&state, digest.data(), digest.size());
  if (crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                  publicKey.key.data()) != 0) {
    throw Error("The signature does not match the file");
  }
}

std::string verifyMinisignSignature(const MinisignPublicKey& publicKey,
                                    std::string_view signatureText, std::string_view message) {
  // Either check throws on failure, so the comment is returned only after both have passed.
  const MinisignSignature signature = readMinisignSignature(publicKey, signatureText);
  verifyMinisignMessage(publicKey, signature, message);
  return signature.trustedComment;
}

}  // namespace kesto
