#pragma once

#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/error.h"

namespace kesto::fixtures {

// A key pair made with the `minisign` tool (no password), and signatures made with it, so
// the verifier is checked against the tool's own formats.
class MinisignTool {
 public:
  MinisignTool(std::filesystem::path folder, const std::string& name)
      : publicKeyFile_(folder / (name + ".pub")), secretKeyFile_(folder / (name + ".key")) {
    run("minisign -G -W -p " + quoted(publicKeyFile_) + " -s " + quoted(secretKeyFile_));
  }

  // The key file's text.
  std::string publicKeyFile() const { return read(publicKeyFile_); }
  // The standard base64 encoding of the key file, as the build configures it.
  std::string publicKeyBase64() const { return base64(publicKeyFile()); }

  // Signs `file` and gives the signature file's text; `legacy` signs the file itself rather
  // than its BLAKE2b-512 hash.
  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::string& trustedComment = "timestamp:1 file:bundle") const {
    const std::filesystem::path signature = file.string() + ".minisig";
    std::filesystem::remove(signature);
    run(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s " + quoted(secretKeyFile_) +
        " -m " + quoted(file) + " -x " + quoted(signature) + " -t " + quoted(trustedComment));
    return read(signature);
  }

  static std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
  }

  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  static std::string quoted(const std::filesystem::path& path) { return quoted(path.string()); }
  static std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }
  static void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0) {
      throw Error("minisign failed: " + command);
    }
  }

  std::filesystem::path publicKeyFile_;
  std::filesystem::path secretKeyFile_;
};

}  // namespace kesto::fixtures
