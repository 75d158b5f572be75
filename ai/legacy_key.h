#pragma once

#include <string>
#include <string_view>

namespace kesto {

// Earlier versions kept the API key in "keystore.json" under "apiKey", obfuscated: the
// standard base64 (with "=" padding) of the key's bytes, byte i exclusive-or character
// (i mod 24) of a fixed 24-character ASCII text. The text must be the one those files were
// written with, so it is a build setting: pass -DKESTO_LEGACY_KEY_SECRET="\"...\"" to the
// compiler to replace the default below.
#ifdef KESTO_LEGACY_KEY_SECRET
inline constexpr std::string_view kLegacyKeySecret = KESTO_LEGACY_KEY_SECRET;
#else
inline constexpr std::string_view kLegacyKeySecret = "kesto-legacy-keystore-v1";
#endif
static_assert(kLegacyKeySecret.size() == 24, "the legacy key text has 24 characters");

inline constexpr const char* kLegacyApiKeyEntry = "apiKey";

// The obfuscated form of an ASCII key; `secret` is a non-empty text (tests pass their own).
std::string obfuscateLegacyKey(std::string_view key, std::string_view secret = kLegacyKeySecret);
// The key back from its obfuscated form. Throws kesto::Error when the text is not base64.
std::string deobfuscateLegacyKey(std::string_view stored,
                                 std::string_view secret = kLegacyKeySecret);

}  // namespace kesto
